// The server's settings: every key of VezOvazor.ini with its type and default, read into one
// process-wide object and written back key by key, in table order. Main server thread only (other
// threads read the values they were handed).
#pragma once
#include <string>

#include "host/SitePermissions.h"

// The configuration file, by its relative name: it lies in the installation folder.
inline constexpr const char* INI_FILE = ".\\VezOvazor.ini";

struct COptions {
  // Section "Options Tab"
  int m_GoOnline = 0;
  int m_AdvancedMode = 0;
  int m_MinimizeOnStartup = 0;
  int m_ShowStartupBanner = 1;
  int m_ProtectConsole = 0;
  int m_AcknowledgeShutdown = 1;
  int m_VisualFileSystemType = 0;
  std::string m_DirMessageFilename = ".message.ftp.txt";
  int m_SystResponse = 1;
  int m_ReverseDnsLookup = 0;
  int m_SuspendPort20 = 1;
  std::string m_FirewallIp;
  int m_WriteProtectOnOpen = 1;
  int m_AutostartVfSys = 0;
  std::string m_VfSysPath;
  int m_VfSysReadTrough = 0;
  int m_DisableIndex = 0;
  int m_DisableRecursiveList = 0;
  int m_DisableVisualFileDlCounter = 0;
  int m_VfSysMapSpace = 1;
  std::string m_SystemEmail = "ftpadmin@localhost";
  std::string m_ServerName = "Qexa's Fan Club FTP Service";
  std::string m_VirtualIp;
  int m_ServerPriority = 2;
  std::string m_LoginSound;
  std::string m_LogEventSound;
  std::string m_UserMessageSound;
  int m_ShowLinksAsFiles = 1;
  int m_MinFreeDiskspaceKb = 0;
  int m_CopyCdFilesToTemp = 0;
  std::string m_CdCopyTempPath;
  int m_LsThreadPriority = 0;
  int m_LsMaxThreads = 3;
  int m_HammerEnable = 0;
  unsigned m_HammerMaxConnections = 10;
  unsigned m_HammerTimeFrame = 25;
  int m_HammerTimeFrameUnit = 1;
  unsigned m_HammerBanTime = 3;
  int m_HammerBanTimeUnit = 2;
  int m_RemoteAdminEnable = 1;
  int m_RemoteAdminEncrypt = 1;
  int m_RemoteAdminPort = 22;
  int m_RemoteAdminLocalOnly = 1;
  int m_RemoteAdminTimeout = 120;
  int m_ServiceInteractive = 0;  // kept and written back; a daemon has no desktop to show
  // Server-to-server transfers (PORT to third hosts, passive connections from them); off by default.
  int m_AllowFxp = 0;
  // Connections from one client address that may wait for their login at once; 0: no cap.
  int m_MaxPreloginPerIp = 10;
  // Passive data ports as "LOW-HIGH", for firewalls that open only those; empty: the server's own choice.
  std::string m_PasvPortRange;
  std::string m_LanDrives;  // read and written on its own, not with the others

  // Section "IS_LOG"
  int m_LkDebug = 0;
  int m_LkErrors = 1;
  std::string m_LkLogFile = "LogFile.log";
  int m_LkInOut = 1;
  int m_LkSecurity = 1;
  int m_LkWarnings = 0;
  int m_LkFileAccess = 1;
  std::string m_LkDbLogFile;
  std::string m_LkDbDataLogFile;
  int m_LkLogLines = 50;
  std::string m_WuFtpdLogFile;
  std::string m_LogfilePath;
  std::string m_LogAddPath;

  // Section "IS_CONSOLE"
  int m_CkPort = 21;
  std::string m_CkIpName = "localhost";
  int m_CkMaxUsers = 50;
  int m_CkMaxAnon = 10;
  int m_CkNoLogin = 0;
  int m_CkNoAnon = 1;

  // Section "SITE"
  CSitePermissions m_Site;

  // The last folders chosen when importing accounts and when adding a verification path; kept in
  // the ini file under "Import" and "Verify Upload".
  std::string m_ImportSourcePath;
  std::string m_VerifyUploadAddPath;
};

// The process-wide settings.
COptions& Options();

// Each loader reads its section's keys in table order from `file` (missing file or key: default).
void LoadSystemOptions(COptions& options, const std::string& file = INI_FILE);  // "Options Tab" + SITE
void SaveSystemOptions(const COptions& options, const std::string& file = INI_FILE);
void LoadLanDrives(COptions& options, const std::string& file = INI_FILE);
void SaveLanDrives(const COptions& options, const std::string& file = INI_FILE);
void LoadLogSettings(COptions& options, const std::string& file = INI_FILE);
void SaveLogSettings(const COptions& options, const std::string& file = INI_FILE);
void LoadConsoleSwitches(COptions& options, const std::string& file = INI_FILE);
void SaveConsoleSwitches(const COptions& options, const std::string& file = INI_FILE);
void LoadBrowseFolders(COptions& options, const std::string& file = INI_FILE);
void SaveBrowseFolders(const COptions& options, const std::string& file = INI_FILE);
// Everything above, as start-up does.
void LoadAllOptions(COptions& options, const std::string& file = INI_FILE);
