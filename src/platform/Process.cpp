// Child processes through posix_spawn: no shell between the server and the program, a session of
// its own so Terminate can kill everything the child started, and a clean signal state.
#include "platform/Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/DriveTable.h"
#include "platform/Fd.h"
#include "platform/FileSystem.h"

extern char** environ;

namespace {

// Spawn attributes and file actions are C objects with init/destroy pairs.
class CSpawnSetup {
 public:
  CSpawnSetup() {
    posix_spawnattr_init(&m_Attributes);
    posix_spawn_file_actions_init(&m_Actions);
  }
  ~CSpawnSetup() {
    posix_spawn_file_actions_destroy(&m_Actions);
    posix_spawnattr_destroy(&m_Attributes);
  }
  CSpawnSetup(const CSpawnSetup&) = delete;
  CSpawnSetup& operator=(const CSpawnSetup&) = delete;

  // The server blocks signals for its signalfd and ignores SIGPIPE; a child must start with
  // neither, or it could not be stopped the usual way and would not see broken pipes.
  void CleanSignals() {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&m_Attributes, &none);
    posix_spawnattr_setsigdefault(&m_Attributes, &all);
    posix_spawnattr_setflags(&m_Attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  void ChangeDirectory(const std::string& hostDir) {
    posix_spawn_file_actions_addchdir_np(&m_Actions, hostDir.c_str());
  }

  const posix_spawnattr_t* Attributes() const { return &m_Attributes; }
  const posix_spawn_file_actions_t* Actions() const { return &m_Actions; }

 private:
  posix_spawnattr_t m_Attributes;
  posix_spawn_file_actions_t m_Actions;
};

// Through syscall(): some C libraries lack the wrapper or declare it without C linkage. -1 on
// kernels before 5.3.
int OpenPidFd(int pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A bare program name ("convert") is looked for on PATH, as a command line would; anything with a
// separator is a path.
bool IsBareName(const std::string& program) {
  return program.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

CProcess::~CProcess() {
  if (m_Pid > 0 && !m_Ended) IsRunning();
}

bool CProcess::Start(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir) {
  if (m_Pid > 0 && IsRunning()) {
    platform::SetLastFsError(ERROR_BUSY);
    return false;
  }
  m_Pid = -1;
  m_Ended = false;
  m_ExitCode = 0;
  const CDriveTable& drives = CDriveTable::Instance();
  bool searchPath = IsBareName(program);
  std::optional<std::string> hostProgram = searchPath ? program : drives.HostPathOf(program);
  std::optional<std::string> hostDir;
  if (!workDir.empty()) hostDir = drives.HostPathOf(workDir);
  if (!hostProgram || (!workDir.empty() && !hostDir)) {
    platform::SetLastFsError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(hostProgram->data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  CSpawnSetup setup;
  setup.CleanSignals();
  if (hostDir) setup.ChangeDirectory(*hostDir);
  pid_t pid = -1;
  auto spawn = searchPath ? posix_spawnp : posix_spawn;
  int err =
      spawn(&pid, hostProgram->c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
  if (err != 0) {
    platform::SetLastFsErrorFromErrno(err, searchPath ? std::string() : *hostProgram);
    return false;
  }
  m_Pid = pid;
  return true;
}

bool CProcess::IsRunning() {
  if (m_Pid <= 0 || m_Ended) return false;
  int status = 0;
  pid_t got = waitpid(m_Pid, &status, WNOHANG);
  if (got == 0) return true;
  if (got == m_Pid) {
    m_ExitCode = ExitCodeOf(status);
  } else {
    // ECHILD: someone else reaped it (SIGCHLD ignored); the exit code is lost.
    m_ExitCode = -1;
  }
  m_Ended = true;
  return false;
}

bool CProcess::GetExitCode(int& exitCode) {
  if (m_Pid <= 0 || IsRunning()) return false;
  exitCode = m_ExitCode;
  return true;
}

bool CProcess::Wait(int timeoutMs) {
  if (m_Pid <= 0) return false;
  if (!IsRunning()) return true;
  if (timeoutMs < 0) {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(m_Pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    m_ExitCode = got == m_Pid ? ExitCodeOf(status) : -1;
    m_Ended = true;
    return true;
  }
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  CFd pidFd(OpenPidFd(m_Pid));
  while (IsRunning()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (pidFd.IsValid()) {
      pollfd wait{pidFd.Get(), POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left.count()));
    } else {
      // Kernels before 5.3 have no pidfd: look again every few milliseconds.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
  }
  return true;
}

bool CProcess::Terminate() {
  if (m_Pid <= 0 || !IsRunning()) return false;
  // The child leads its own session and group; the group takes its children along.
  if (kill(-m_Pid, SIGKILL) == 0 || kill(m_Pid, SIGKILL) == 0) return true;
  platform::SetLastFsErrorFromErrno(errno);
  return false;
}
