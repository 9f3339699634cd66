/*
 * Tests of the options loader and savers against ini files, read back through
 * platform::GetProfileString. kDefaults holds keys with the defaults the savers write; the tests
 * check that missing or empty files give those defaults, that saving keeps unrelated lines and
 * sections, that hammer values are unsigned, and how SITE class lists admit a user class.
 */
#include "host/Options.h"

#include "TempFolder.h"
#include "platform/Profile.h"

namespace {

using OptionsTest = CTempFolderTest;

struct SDefault {
  const char* m_Section;
  const char* m_Key;
  const char* m_Value;
};

// Every key with its default, as a fresh installation writes it back.
const SDefault kDefaults[] = {
    {"Options Tab", "Go Online", "0"},
    {"Options Tab", "Advanced mode", "0"},
    {"Options Tab", "Minimize on startup", "0"},
    {"Options Tab", "Show Startup Banner", "1"},
    {"Options Tab", "Protect Console", "0"},
    {"Options Tab", "Acknowdledge Shutdown", "1"},
    {"Options Tab", "Visual File System Type", "0"},
    {"Options Tab", "Dir message filename", ".message.ftp.txt"},
    {"Options Tab", "SYST response", "1"},
    {"Options Tab", "Reverse DNS Lookup", "0"},
    {"Options Tab", "Suspend port20", "1"},
    {"Options Tab", "Firewall IP", ""},
    {"Options Tab", "Write Protect on open", "1"},
    {"Options Tab", "Autostart VfSys", "0"},
    {"Options Tab", "VfSys Path", ""},
    {"Options Tab", "VfSys Read Trough", "0"},
    {"Options Tab", "Disable Index", "0"},
    {"Options Tab", "Disable Recursive LIST", "0"},
    {"Options Tab", "Disable Visual File DL Counter", "0"},
    {"Options Tab", "VfSys Map Space", "1"},
    {"Options Tab", "System Email", "ftpadmin@localhost"},
    {"Options Tab", "Server Name", "Qexa's Fan Club FTP Service"},
    {"Options Tab", "Virtual IP", ""},
    {"Options Tab", "Server Priority", "2"},
    {"Options Tab", "Login Sound", ""},
    {"Options Tab", "Log Event Sound", ""},
    {"Options Tab", "User Message Sound", ""},
    {"Options Tab", "Show Links As Files", "1"},
    {"Options Tab", "Minumum Free Diskspace to allow Upload", "0"},
    {"Options Tab", "Copy CD Files to TEMP", "0"},
    {"Options Tab", "CD copy TEMP path", ""},
    {"Options Tab", "LS thread priority", "0"},
    {"Options Tab", "LS max threads", "3"},
    {"Options Tab", "Hammer Enable", "0"},
    {"Options Tab", "Hammer Max Connections", "10"},
    {"Options Tab", "Hammer Time Frame", "25"},
    {"Options Tab", "Hammer Time Frame Unit", "1"},
    {"Options Tab", "Hammer Ban Time", "3"},
    {"Options Tab", "Hammer Ban Time Unit", "2"},
    {"Options Tab", "Remote Admin Enable", "1"},
    {"Options Tab", "Remote Admin Encrypt", "1"},
    {"Options Tab", "Remote Admin Port", "22"},
    {"Options Tab", "Remote Admin Local Only", "1"},
    {"Options Tab", "Remote Admin Timeout", "120"},
    {"Options Tab", "NT Service Interactive", "0"},
    {"Options Tab", "Allow FXP", "0"},
    {"Options Tab", "Max Prelogin Connections Per IP", "10"},
    {"Options Tab", "PASV Port Range", ""},
    {"IS_LOG", "LK_DEBUG", "0"},
    {"IS_LOG", "LK_ERRORS", "1"},
    {"IS_LOG", "LK_LOGFILE", "LogFile.log"},
    {"IS_LOG", "LK_INOUT", "1"},
    {"IS_LOG", "LK_SECURITY", "1"},
    {"IS_LOG", "LK_WARNINGS ", "0"},
    {"IS_LOG", "LK_FILEACCESS", "1"},
    {"IS_LOG", "LK_DBLOGFILE", ""},
    {"IS_LOG", "LK_DBDATALOGFILE", ""},
    {"IS_LOG", "LK_LOGLINES", "50"},
    {"IS_LOG", "Wu-ftpd log file", ""},
    {"IS_CONSOLE", "CK_PORT", "21"},
    {"IS_CONSOLE", "CK_IPNAME", "localhost"},
    {"IS_CONSOLE", "CK_MAXUSERS", "50"},
    {"IS_CONSOLE", "CK_MAXANON", "10"},
    {"IS_CONSOLE", "CK_NOLOGIN", "0"},
    {"IS_CONSOLE", "CK_NOANON", "1"},
    {"SITE", "MSG", "[all]"},
    {"SITE", "CHOWN", "Sysadmin"},
    {"SITE", "CHMOD", "Sysadmin"},
    {"SITE", "CHGRP", "Sysadmin"},
    {"SITE", "WHO", "Sysadmin;User"},
    {"SITE", "MSGU", "Sysadmin;User"},
    {"SITE", "SHUTDOWN", "Sysadmin"},
    {"SITE", "DISABLE", "Sysadmin"},
    {"SITE", "ENABLE", "Sysadmin"},
    {"SITE", "KICK", "Sysadmin"},
    {"SITE", "CLOSE", "Sysadmin"},
    {"SITE", "OPEN", "Sysadmin"},
    {"SITE", "ANON", "Sysadmin"},
    {"SITE", "SHOW", "Sysadmin"},
    {"SITE", "CHAT", "[all]"},
    {"SITE", "PASS", "[all]"},
};

// Writes the system, log and console groups into one file, which together cover every section
// listed in kDefaults.
void SaveAll(const COptions& options, const std::string& file) {
  SaveSystemOptions(options, file);
  SaveLogSettings(options, file);
  SaveConsoleSwitches(options, file);
}

TEST_F(OptionsTest, MissingAndEmptyFilesGiveEveryDefault) {
  for (const char* source : {"missing.ini", "empty.ini"}) {
    // A missing file and an existing empty one must give the same result.
    if (std::string(source) == "empty.ini") WriteText(source, "");
    COptions options;
    // A field is filled and a fresh COptions assigned over it, so the loaded values start from
    // defaults.
    options.m_ServerName = "not the default";
    options = COptions();
    LoadAllOptions(options, source);
    SaveAll(options, "saved.ini");
    // The <missing> default makes an absent key fail even when its expected default is empty, as
    // many are.
    for (const SDefault& entry : kDefaults)
      EXPECT_EQ(platform::GetProfileString("saved.ini", entry.m_Section, entry.m_Key, "<missing>"), entry.m_Value)
          << source << ": [" << entry.m_Section << "] " << entry.m_Key;
    // Removing the saved file keeps keys from the first round from hiding a key the second round
    // fails to write.
    std::filesystem::remove("saved.ini");
  }
}

// Fields are checked straight after loading, with no save in between, so the defaults come from
// COptions itself.
TEST_F(OptionsTest, EmptyFileStartsWithTheDefaults) {
  WriteText("VezOvazor.ini", "");
  COptions options;
  LoadAllOptions(options, "VezOvazor.ini");
  EXPECT_EQ(options.m_LsMaxThreads, 3);
  EXPECT_EQ(options.m_ShowLinksAsFiles, 1);
  EXPECT_EQ(options.m_VfSysMapSpace, 1);
  EXPECT_EQ(options.m_ServerName, "Qexa's Fan Club FTP Service");
  EXPECT_EQ(options.m_AllowFxp, 0);
  EXPECT_EQ(options.m_MaxPreloginPerIp, 10);
}

// Saving one changed value must leave the comment, the Drives and Custom sections and unchanged
// keys in place, CRLF line ends included, and a reload must see the new value.
TEST_F(OptionsTest, WrittenValueSurvivesWithEveryOtherLineIntact) {
  const std::string original =
      "; operator's notes\r\n"
      "[Drives]\r\n"
      "D=/srv/ftp,fixed,DATA\r\n"
      "[Options Tab]\r\n"
      "Server Name=My Server\r\n"
      "Go Online=1\r\n"
      "[Custom]\r\n"
      "keep=me\r\n";
  WriteText("VezOvazor.ini", original);
  COptions options;
  LoadSystemOptions(options, "VezOvazor.ini");
  EXPECT_EQ(options.m_ServerName, "My Server");
  EXPECT_EQ(options.m_GoOnline, 1);
  options.m_LsMaxThreads = 7;
  SaveSystemOptions(options, "VezOvazor.ini");

  std::string saved = ReadText("VezOvazor.ini");
  for (const char* line : {"; operator's notes", "D=/srv/ftp,fixed,DATA", "Server Name=My Server", "keep=me"})
    EXPECT_NE(saved.find(line), std::string::npos) << line;
  COptions reread;
  LoadSystemOptions(reread, "VezOvazor.ini");
  EXPECT_EQ(reread.m_LsMaxThreads, 7);
  EXPECT_EQ(reread.m_ServerName, "My Server");
  EXPECT_EQ(platform::GetProfileString("VezOvazor.ini", "Custom", "keep", ""), "me");
}

// The key is looked up with its trailing blank as part of the name, so a file without the blank
// leaves the default 0.
TEST_F(OptionsTest, WarningsKeyIsOnlyFoundWithItsTrailingBlank) {
  WriteText("without.ini", "[IS_LOG]\nLK_WARNINGS=1\n");
  WriteText("with.ini", "[IS_LOG]\nLK_WARNINGS =1\n");
  COptions without;
  LoadLogSettings(without, "without.ini");
  EXPECT_EQ(without.m_LkWarnings, 0);
  COptions with;
  LoadLogSettings(with, "with.ini");
  EXPECT_EQ(with.m_LkWarnings, 1);
}

// -1 read into an unsigned 32-bit field wraps to 4294967295, which is what gets saved; a SITE
// entry in the file replaces the default Sysadmin;User, so User loses WHO.
TEST_F(OptionsTest, HammerSettingsAreUnsignedAndSiteClassesAreRead) {
  WriteText("VezOvazor.ini", "[Options Tab]\nHammer Max Connections=-1\n[SITE]\nWHO=Sysadmin\n");
  COptions options;
  LoadSystemOptions(options, "VezOvazor.ini");
  EXPECT_EQ(options.m_HammerMaxConnections, 4294967295u);
  EXPECT_FALSE(options.m_Site.IsAllowed("WHO", "User"));
  SaveSystemOptions(options, "VezOvazor.ini");
  EXPECT_EQ(platform::GetProfileString("VezOvazor.ini", "Options Tab", "Hammer Max Connections", ""), "4294967295");
}

// Classes are scanned left to right: [all] admits anyone, command and class names match in any
// case, and an empty element refuses, so in Sysadmin;;User only Sysadmin gets in while Sysadmin;
// still admits Sysadmin.
TEST(SitePermissions, FirstAdmittingElementWinsAndEmptyElementRefuses) {
  CSitePermissions site;
  struct {
    const char* m_Classes;
    const char* m_Class;
    bool m_Allowed;
  } cases[] = {
      {"[all]", "Anything", true},     {"Sysadmin;User", "user", true}, {"Sysadmin;User", "Guest", false},
      {"Sysadmin;;User", "User", false}, {"Sysadmin;", "SYSADMIN", true}, {"", "Sysadmin", false},
  };
  for (const auto& c : cases) {
    site.Find("WHO")->m_AllowedClasses = c.m_Classes;
    EXPECT_EQ(site.IsAllowed("who", c.m_Class), c.m_Allowed) << c.m_Classes << " / " << c.m_Class;
  }
  EXPECT_FALSE(site.IsAllowed("WHO", "")) << "an account without a class is refused";
  EXPECT_FALSE(site.IsAllowed("NOSUCH", "Sysadmin"));
  // Entries keep the same order as the SITE keys in kDefaults, MSG first and PASS last.
  EXPECT_EQ(site.Entries().front().m_Name, "MSG");
  EXPECT_EQ(site.Entries().back().m_Name, "PASS");
}

}  // namespace
