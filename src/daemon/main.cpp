// zarn-dozi: the daemon. Changes to its installation folder and runs the main server thread.
#include <cstdio>
#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "host/ProcessState.h"
#include "host/ZarnMainThread.h"
#include "platform/FileSystem.h"
#include "server/ServerDuties.h"

namespace {

// Printed to standard output on --help, after which the program exits with 0 without changing
// folder.
const char kUsage[] =
    "Usage: zarn-dozi [--dir DIR] [-quiet] [notservice] [-ReplacePathFrom TEXT -ReplacePathTo TEXT]\n"
    "\n"
    "Runs the Zarn FTP Daemon in its installation folder (DIR, default: the current folder),\n"
    "which holds VezOvazor.ini, VezOvazor.dat and the logs. One server per folder.\n"
    "\n"
    "  --dir DIR            work in DIR\n"
    "  -quiet               quiet mode (allows SITE SHOW)\n"
    "  notservice           run as a plain program even under a service manager\n"
    "  -ReplacePathFrom X   rewrite account paths that begin with X ...\n"
    "  -ReplacePathTo Y     ... to begin with Y instead (empty Y drops them)\n"
    "  --help               this text\n"
    "\n"
    "Signals: TERM or INT shut down (accounts saved), USR1 goes offline, USR2 goes online,\n"
    "HUP writes the pending log lines at once.\n";

}  // namespace

int main(int argc, char** argv) {
  // argv[0] is left out; ParseCommandLine expects only the words after it.
  SCommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (commandLine.m_Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The folder is changed before anything else reads a file, so VezOvazor.ini, VezOvazor.dat and
  // the logs resolve inside it. A failure exits with 2 before any process state is set.
  if (!commandLine.m_Dir.empty() && !platform::SetCurrentDirectory(commandLine.m_Dir)) {
    std::fprintf(stderr, "zarn-dozi: cannot change to folder %s\n", commandLine.m_Dir.c_str());
    return 2;
  }
  // The parsed line is stored before the main thread is built, so code that calls CommandLine()
  // during the run sees these switches.
  SetCommandLine(commandLine);
  ProcessState().m_Quiet = commandLine.m_Quiet;
  ProcessState().m_DesktopMode = true;
  CZarnMainThread mainThread(CreateServerDuties);
  // The value returned by the main thread's Run becomes the process's exit status.
  return mainThread.Run();
}
