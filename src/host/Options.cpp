// Settings tables: one row per key, in the order the file is read and written.
#include "host/Options.h"

#include <variant>

#include "platform/Profile.h"

namespace {

// One row of a settings table: the key text as it appears in the ini file and the COptions member
// it fills, where the variant's alternative decides whether the value is handled as a text or as a
// number.
struct SKey {
  const char* m_Key;
  std::variant<int COptions::*, unsigned COptions::*, std::string COptions::*> m_Member;
};

// Every key of the "Options Tab" section except "LAN Drives". Keys are looked up exactly as
// written, spelling included, so renaming one would leave the stored value unread and the member
// at its default.
const SKey kOptionsTab[] = {
    {"Go Online", &COptions::m_GoOnline},
    {"Advanced mode", &COptions::m_AdvancedMode},
    {"Minimize on startup", &COptions::m_MinimizeOnStartup},
    {"Show Startup Banner", &COptions::m_ShowStartupBanner},
    {"Protect Console", &COptions::m_ProtectConsole},
    {"Acknowdledge Shutdown", &COptions::m_AcknowledgeShutdown},
    {"Visual File System Type", &COptions::m_VisualFileSystemType},
    {"Dir message filename", &COptions::m_DirMessageFilename},
    {"SYST response", &COptions::m_SystResponse},
    {"Reverse DNS Lookup", &COptions::m_ReverseDnsLookup},
    {"Suspend port20", &COptions::m_SuspendPort20},
    {"Firewall IP", &COptions::m_FirewallIp},
    {"Write Protect on open", &COptions::m_WriteProtectOnOpen},
    {"Autostart VfSys", &COptions::m_AutostartVfSys},
    {"VfSys Path", &COptions::m_VfSysPath},
    {"VfSys Read Trough", &COptions::m_VfSysReadTrough},
    {"Disable Index", &COptions::m_DisableIndex},
    {"Disable Recursive LIST", &COptions::m_DisableRecursiveList},
    {"Disable Visual File DL Counter", &COptions::m_DisableVisualFileDlCounter},
    {"VfSys Map Space", &COptions::m_VfSysMapSpace},
    {"System Email", &COptions::m_SystemEmail},
    {"Server Name", &COptions::m_ServerName},
    {"Virtual IP", &COptions::m_VirtualIp},
    {"Server Priority", &COptions::m_ServerPriority},
    {"Login Sound", &COptions::m_LoginSound},
    {"Log Event Sound", &COptions::m_LogEventSound},
    {"User Message Sound", &COptions::m_UserMessageSound},
    {"Show Links As Files", &COptions::m_ShowLinksAsFiles},
    {"Minumum Free Diskspace to allow Upload", &COptions::m_MinFreeDiskspaceKb},
    {"Copy CD Files to TEMP", &COptions::m_CopyCdFilesToTemp},
    {"CD copy TEMP path", &COptions::m_CdCopyTempPath},
    {"LS thread priority", &COptions::m_LsThreadPriority},
    {"LS max threads", &COptions::m_LsMaxThreads},
    {"Hammer Enable", &COptions::m_HammerEnable},
    {"Hammer Max Connections", &COptions::m_HammerMaxConnections},
    {"Hammer Time Frame", &COptions::m_HammerTimeFrame},
    {"Hammer Time Frame Unit", &COptions::m_HammerTimeFrameUnit},
    {"Hammer Ban Time", &COptions::m_HammerBanTime},
    {"Hammer Ban Time Unit", &COptions::m_HammerBanTimeUnit},
    {"Remote Admin Enable", &COptions::m_RemoteAdminEnable},
    {"Remote Admin Encrypt", &COptions::m_RemoteAdminEncrypt},
    {"Remote Admin Port", &COptions::m_RemoteAdminPort},
    {"Remote Admin Local Only", &COptions::m_RemoteAdminLocalOnly},
    {"Remote Admin Timeout", &COptions::m_RemoteAdminTimeout},
    {"NT Service Interactive", &COptions::m_ServiceInteractive},
    {"Allow FXP", &COptions::m_AllowFxp},
    {"Max Prelogin Connections Per IP", &COptions::m_MaxPreloginPerIp},
    {"PASV Port Range", &COptions::m_PasvPortRange},
};

// A table of one row, so the LAN drive list, though it shares the "Options Tab" section, is loaded
// and saved only by its own two functions.
const SKey kLanDrives[] = {{"LAN Drives", &COptions::m_LanDrives}};

// Section IS_LOG, in the order its keys are read and written.
const SKey kIsLog[] = {
    {"LK_DEBUG", &COptions::m_LkDebug},
    {"LK_ERRORS", &COptions::m_LkErrors},
    {"LK_LOGFILE", &COptions::m_LkLogFile},
    {"LK_INOUT", &COptions::m_LkInOut},
    {"LK_SECURITY", &COptions::m_LkSecurity},
    {"LK_WARNINGS ", &COptions::m_LkWarnings},  // the trailing blank is part of the key
    {"LK_FILEACCESS", &COptions::m_LkFileAccess},
    {"LK_DBLOGFILE", &COptions::m_LkDbLogFile},
    {"LK_DBDATALOGFILE", &COptions::m_LkDbDataLogFile},
    {"LK_LOGLINES", &COptions::m_LkLogLines},
    {"Wu-ftpd log file", &COptions::m_WuFtpdLogFile},
    {"Logfile Path", &COptions::m_LogfilePath},
    {"Add Path", &COptions::m_LogAddPath},
};

// Section IS_CONSOLE; every member is an integer except CK_IPNAME.
const SKey kIsConsole[] = {
    {"CK_PORT", &COptions::m_CkPort},
    {"CK_IPNAME", &COptions::m_CkIpName},
    {"CK_MAXUSERS", &COptions::m_CkMaxUsers},
    {"CK_MAXANON", &COptions::m_CkMaxAnon},
    {"CK_NOLOGIN", &COptions::m_CkNoLogin},
    {"CK_NOANON", &COptions::m_CkNoAnon},
};

// Reads every key of a table; the value already in `options` is the default.
template <size_t N>
void LoadTable(COptions& options, const std::string& file, const char* section, const SKey (&table)[N]) {
  for (const SKey& key : table) {
    // The lambda is instantiated once per member-pointer type, and because options is non-const
    // here, removing the reference alone leaves the plain member type.
    std::visit(
        [&](auto member) {
          using T = std::remove_reference_t<decltype(options.*member)>;
          // A text is read with the current text as its default. A number is read through the
          // integer reader with the current value cast to int as its default, then cast back. So
          // m_HammerMaxConnections at 10 stays 10 when its key is absent, or becomes 30 when the
          // file holds 30.
          if constexpr (std::is_same_v<T, std::string>)
            options.*member = platform::GetProfileString(file, section, key.m_Key, options.*member);
          else
            options.*member = static_cast<T>(
                platform::GetProfileInt(file, section, key.m_Key, static_cast<int>(options.*member)));
        },
        key.m_Member);
  }
}

// Integers are written "%d", the unsigned hammer settings "%u", texts as they are; one section at a
// time, in table order, with one replacement of the file.
template <size_t N>
void SaveTable(const COptions& options, const std::string& file, const char* section,
               const SKey (&table)[N]) {
  // All values of the section are gathered first, so the section is written by a single call with
  // its pairs in table order.
  std::vector<std::pair<std::string, std::string>> values;
  for (const SKey& key : table) {
    // Here options is const, so the member's type carries const. remove_cvref_t is needed for the
    // std::string test to match and for the numeric branch to see a plain int or unsigned.
    std::string value = std::visit(
        [&](auto member) -> std::string {
          using T = std::remove_cvref_t<decltype(options.*member)>;
          // std::to_string gives plain decimal: an int of -1 becomes "-1", and an unsigned of 25
          // becomes "25".
          if constexpr (std::is_same_v<T, std::string>)
            return options.*member;
          else
            return std::to_string(options.*member);
        },
        key.m_Member);
    values.emplace_back(key.m_Key, std::move(value));
  }
  platform::WriteProfileStrings(file, section, values);
}

}  // namespace

// C++ runs this initialisation once, even if the first calls come from several threads; the object
// starts with the header's defaults.
COptions& Options() {
  static COptions options;
  return options;
}

void LoadSystemOptions(COptions& options, const std::string& file) {
  // The table is read first, then the SITE section through the permissions object.
  LoadTable(options, file, "Options Tab", kOptionsTab);
  options.m_Site.Load(file);
}

void SaveSystemOptions(const COptions& options, const std::string& file) {
  // Only the keys of kOptionsTab are written here; "LAN Drives" is not among them.
  SaveTable(options, file, "Options Tab", kOptionsTab);
  options.m_Site.Save(file);
}

void LoadLanDrives(COptions& options, const std::string& file) {
  LoadTable(options, file, "Options Tab", kLanDrives);
}

void SaveLanDrives(const COptions& options, const std::string& file) {
  SaveTable(options, file, "Options Tab", kLanDrives);
}

void LoadLogSettings(COptions& options, const std::string& file) { LoadTable(options, file, "IS_LOG", kIsLog); }

void SaveLogSettings(const COptions& options, const std::string& file) {
  SaveTable(options, file, "IS_LOG", kIsLog);
}

void LoadConsoleSwitches(COptions& options, const std::string& file) {
  LoadTable(options, file, "IS_CONSOLE", kIsConsole);
}

void SaveConsoleSwitches(const COptions& options, const std::string& file) {
  SaveTable(options, file, "IS_CONSOLE", kIsConsole);
}

void LoadBrowseFolders(COptions& options, const std::string& file) {
  // Browse folders bypass the tables: each is one key in its own section, read with its current
  // value as the default.
  options.m_ImportSourcePath = platform::GetProfileString(file, "Import", "Serv-U Path", options.m_ImportSourcePath);
  options.m_VerifyUploadAddPath =
      platform::GetProfileString(file, "Verify Upload", "Add Path", options.m_VerifyUploadAddPath);
}

void SaveBrowseFolders(const COptions& options, const std::string& file) {
  platform::WriteProfileString(file, "Import", "Serv-U Path", options.m_ImportSourcePath);
  platform::WriteProfileString(file, "Verify Upload", "Add Path", options.m_VerifyUploadAddPath);
}

// Runs each loader on the same object. Because every read defaults to the member's current value,
// a key missing from the file keeps whatever the object held, which on a fresh COptions is the
// header default.
void LoadAllOptions(COptions& options, const std::string& file) {
  LoadSystemOptions(options, file);
  LoadLanDrives(options, file);
  LoadLogSettings(options, file);
  LoadConsoleSwitches(options, file);
  LoadBrowseFolders(options, file);
}
