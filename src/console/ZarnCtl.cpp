// Files named on the command line belong to the operator and are resolved against the folder the
// tool was started in; the account database belongs to the installation folder (--dir).
#include "console/ZarnCtl.h"

#include <exception>
#include <iostream>
#include <iterator>

#include "accounts/AccountJson.h"
#include "accounts/User.h"
#include "accounts/UserDbFile.h"
#include "platform/DriveConfig.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/LockFile.h"

namespace {

// The name is relative, and it is checked only after EnterFolder has changed the working
// directory, so it names the lock of the installation folder given by --dir.
constexpr const char* LOCK_FILE = ".lock";
// LoadDrives reads this name after the change of folder, so the drive table comes from the
// installation folder's settings.
constexpr const char* INI_HOST_NAME = "VezOvazor.ini";
// An export holds every account's password: private to the operator like the database itself.
constexpr unsigned EXPORT_FILE_MODE = 0600;

}  // namespace

// The exit statuses listed here are the ZARNCTL_* constants of ZarnCtl.h; a change to either must
// be made in both.
const char* CZarnCtl::HelpText() {
  return "Usage: zarnctl [--dir DIR] COMMAND\n"
         "\n"
         "Operator's tool of Zarn FTP Daemon. Works on the installation folder DIR (default: the\n"
         "current folder); refuses while a server runs there.\n"
         "\n"
         "Commands:\n"
         "  accounts export [FILE|-]   write every account record as JSON to FILE (default: -,\n"
         "                             standard output)\n"
         "  accounts import FILE|-     apply the records of a JSON file (- reads standard input)\n"
         "                             and save the account database; a \"password\" given\n"
         "                             without \"password_type\" is stored as a salted hash\n"
         "\n"
         "Options:\n"
         "  --dir DIR                  the installation folder\n"
         "  --help                     show this text\n"
         "\n"
         "Exit status:\n"
         "  0  done\n"
         "  1  the JSON was refused (syntax, unknown key, wrong type, missing kind or name, ...);\n"
         "     nothing was written\n"
         "  2  wrong usage\n"
         "  3  a server is running in the folder (its .lock is held)\n"
         "  4  the folder, the account database or a file could not be read or written\n"
         "  5  an unexpected error stopped the command (the account database holds either the old\n"
         "     or the new records)\n";
}

// Returns the status it was given, so a caller can end with "return Fail(...)"; only a usage error
// adds the hint to run --help.
int CZarnCtl::Fail(int status, const std::string& reason) {
  m_Err << "zarnctl: " << reason << "\n";
  if (status == ZARNCTL_USAGE) m_Err << "Try 'zarnctl --help'.\n";
  return status;
}

// Any std::exception thrown by parsing, loading, JSON handling or saving becomes status 5 with its
// text on the error stream.
int CZarnCtl::Run(const std::vector<std::string>& args) {
  // A script must never see a crash or a success for a command that did not finish.
  try {
    return RunCommand(args);
  } catch (const std::exception& e) {
    return Fail(ZARNCTL_UNEXPECTED, std::string("unexpected error: ") + e.what());
  }
}

// Options may stand anywhere among the words and are handled in order: "accounts --help" prints
// the help, but "--bogus --help" fails on --bogus first. A later --dir replaces an earlier one. A
// lone "-" is kept as a word because it means standard input or output.
int CZarnCtl::RunCommand(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      m_Out << HelpText();
      return ZARNCTL_OK;
    }
    if (a == "--dir") {
      if (i + 1 >= args.size()) return Fail(ZARNCTL_USAGE, "--dir needs a folder");
      m_Dir = args[++i];
    } else if (a.rfind("--dir=", 0) == 0) {
      m_Dir = a.substr(6);
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return Fail(ZARNCTL_USAGE, "unknown option " + a);
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) return Fail(ZARNCTL_USAGE, "no command given");
  if (words[0] != "accounts") return Fail(ZARNCTL_USAGE, "unknown command " + words[0]);
  if (words.size() < 2) return Fail(ZARNCTL_USAGE, "accounts needs import or export");
  // Exactly three words: for example "accounts import users.json".
  if (words[1] == "import") {
    if (words.size() != 3) return Fail(ZARNCTL_USAGE, "accounts import needs one FILE or -");
    return AccountsImport(words[2]);
  }
  if (words[1] == "export") {
    if (words.size() > 3) return Fail(ZARNCTL_USAGE, "accounts export takes at most one FILE");
    // With no FILE, "accounts export" writes to standard output.
    return AccountsExport(words.size() == 3 ? words[2] : "-");
  }
  return Fail(ZARNCTL_USAGE, "unknown accounts command " + words[1]);
}

// Only meaningful after EnterFolder has set m_CallerDir. Started in /home/op, "out.json" becomes
// "/home/op/out.json", while "/tmp/out.json" is kept as it is.
std::string CZarnCtl::CallerPath(const std::string& file) const {
  return !file.empty() && file[0] == '/' ? file : m_CallerDir + "/" + file;
}

// The caller's folder has to be read before the change of directory; afterwards a relative FILE
// would count from the installation folder.
bool CZarnCtl::EnterFolder() {
  m_CallerDir = platform::WorkingFolder();
  if (m_CallerDir.empty()) {
    Fail(ZARNCTL_FILE_ERROR, "cannot read the current folder");
    return false;
  }
  if (!platform::SetCurrentDirectory(m_Dir)) {
    Fail(ZARNCTL_FILE_ERROR, "cannot enter folder " + m_Dir);
    return false;
  }
  // The built-in default set names the server's folder in Windows form, through the drive table.
  platform::LoadDrives(INI_HOST_NAME);
  return true;
}

// Load(false) builds the built-in records in memory when there is no database, but writes nothing.
// An export from an empty folder therefore leaves the folder untouched, and an import writes the
// file only through its own Save.
bool CZarnCtl::LoadDatabase() {
  CUserDbFile database;
  ELoadResult result = database.Load(false);
  if (result == ELoadResult::Recovered)
    m_Err << "zarnctl: VezOvazor.dat was missing; it was recovered from its temporary or backup file\n";
  if (result == ELoadResult::Loaded || result == ELoadResult::Created || result == ELoadResult::Recovered) return true;
  // When Load fails for any reason other than an unknown format, the two messages are told apart
  // by whether VezOvazor.dat itself is present.
  if (result == ELoadResult::UnknownFormat)
    Fail(ZARNCTL_FILE_ERROR, "VezOvazor.dat: Unknown file format for user database");
  else if (platform::GetFileAttributes(database.Path()) == INVALID_FILE_ATTRIBUTES)
    Fail(ZARNCTL_FILE_ERROR, "VezOvazor.dat is missing and its backup cannot be read; nothing was created over it");
  else
    Fail(ZARNCTL_FILE_ERROR, "VezOvazor.dat: cannot be read");
  return false;
}

// The steps run in this order: enter the folder, check the lock, load the database, build the
// JSON. The lock is only checked, not taken, because nothing in the folder is written.
int CZarnCtl::AccountsExport(const std::string& target) {
  if (!EnterFolder()) return ZARNCTL_FILE_ERROR;
  if (CLockFile::IsLockedByOther(LOCK_FILE))
    return Fail(ZARNCTL_SERVER_RUNNING, "a server is running in " + m_Dir + " (its .lock is held); stop it first");
  if (!LoadDatabase()) return ZARNCTL_FILE_ERROR;
  std::string text;
  std::string error;
  if (!CAccountJson::Export(text, error)) return Fail(ZARNCTL_FILE_ERROR, error);
  if (target == "-") {
    m_Out << text;
    m_Out.flush();
    // The stream state is tested after the flush, so an output that cannot be written gives status
    // 4 rather than 0.
    return m_Out ? ZARNCTL_OK : Fail(ZARNCTL_FILE_ERROR, "cannot write standard output");
  }
  // Written beside the target and renamed over it, so a reader never sees half an export.
  if (!platform::WriteHostFileAtomically(CallerPath(target), text, EXPORT_FILE_MODE))
    return Fail(ZARNCTL_FILE_ERROR, "cannot write " + target);
  return ZARNCTL_OK;
}

// The input is read in full before the lock is taken. A relative FILE still counts from the
// caller's folder, because CallerPath uses m_CallerDir.
int CZarnCtl::AccountsImport(const std::string& source) {
  if (!EnterFolder()) return ZARNCTL_FILE_ERROR;
  std::string text;
  if (source == "-") {
    text.assign(std::istreambuf_iterator<char>(m_In), std::istreambuf_iterator<char>());
  } else if (!platform::ReadHostFile(CallerPath(source), text)) {
    return Fail(ZARNCTL_FILE_ERROR, "cannot read " + source);
  }
  // Holding the lock keeps a server from starting on the database while it is rewritten.
  CLockFile lock;
  // The lock object lives until this function returns, so the load, the import and the save all
  // run while it is held.
  if (CLockFile::IsLockedByOther(LOCK_FILE) || !lock.Acquire(LOCK_FILE))
    return Fail(ZARNCTL_SERVER_RUNNING, "a server is running in " + m_Dir + " (its .lock is held); stop it first");
  if (!LoadDatabase()) return ZARNCTL_FILE_ERROR;
  std::string error;
  // Import works on the records Load just put in memory. When it refuses the input, the function
  // returns before Save, so the file on disk is left as it was.
  if (!CAccountJson::Import(text, error))
    return Fail(ZARNCTL_REFUSED_INPUT, (source == "-" ? std::string("standard input") : source) + ": " + error);
  // A fresh CUserDbFile uses the default relative path, which resolves to the installation folder;
  // Save writes out the in-memory records as Import left them.
  CUserDbFile database;
  if (!database.Save())
    return Fail(ZARNCTL_FILE_ERROR,
                "VezOvazor.dat: the account database could not be written (" + database.SaveFailure() + ")");
  return ZARNCTL_OK;
}
