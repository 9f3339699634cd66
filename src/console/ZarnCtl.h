// The operator's command-line tool: parses zarnctl's arguments and runs one command on an
// installation folder. Today: "accounts import FILE|-" and "accounts export [FILE|-]". Works on
// the account database files directly, so it refuses while a server runs in the folder. One
// thread; changes the process's working directory to the folder.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses scripts can test.
constexpr int ZARNCTL_OK = 0;
constexpr int ZARNCTL_REFUSED_INPUT = 1;   // the JSON was refused; nothing was written
constexpr int ZARNCTL_USAGE = 2;           // unknown command or option
constexpr int ZARNCTL_SERVER_RUNNING = 3;  // a server holds the folder's .lock
constexpr int ZARNCTL_FILE_ERROR = 4;      // a folder, database or JSON file could not be used
constexpr int ZARNCTL_UNEXPECTED = 5;      // an unexpected error (out of memory, ...) stopped the command

class CZarnCtl {
 public:
  CZarnCtl(std::istream& in, std::ostream& out, std::ostream& err) : m_In(in), m_Out(out), m_Err(err) {}
  // args without the program name. Never throws: an unexpected error is reported and ends the
  // command with ZARNCTL_UNEXPECTED.
  int Run(const std::vector<std::string>& args);

  static const char* HelpText();

 private:
  int RunCommand(const std::vector<std::string>& args);
  int Fail(int status, const std::string& reason);
  // A FILE argument as a host path: relative ones count from the folder zarnctl was started in.
  std::string CallerPath(const std::string& file) const;
  int AccountsImport(const std::string& source);
  int AccountsExport(const std::string& target);
  bool EnterFolder();
  bool LoadDatabase();

  std::istream& m_In;
  std::ostream& m_Out;
  std::ostream& m_Err;
  std::string m_Dir = ".";
  std::string m_CallerDir;  // relative FILE arguments are the caller's, not the folder's
};
