/*
 * Checks which paths CServerFiles counts as the server's own files when the working folder is the
 * installation. The folder is reached through several spellings: the C: drive with the full path,
 * the E: drive as the folder itself, a directory symlink, case changes and `..`. SetUp binds the
 * singleton to the working directory and installs a CLog whose file-name patterns decide which log
 * names count. LogNameWildcard turns such a pattern into a wildcard.
 */
#include "host/ServerFiles.h"

#include <filesystem>

#include "TempFolder.h"
#include "host/Log.h"

namespace {

// The test's folder is the installation folder; C: is the host's root and E: the folder itself.
class ServerFilesTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    // This replaces the C:-only table set by the base SetUp.
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", 3, ""}, SDrive{'E', m_Dir, 3, ""}});
    CServerFiles::Instance().BindToWorkingDirectory();
    std::filesystem::create_directories("logs");
    std::filesystem::create_directories("sub");
    // This link points back to the installation folder, so paths through it name the same place
    // differently.
    std::filesystem::create_directory_symlink(m_Dir, "sub/link-to-installation");
    SLogSettings settings;
    // %Y%m matches Main202001.log in logs, and %d matches Xfer31.txt in the installation folder.
    settings.m_LogFile = "logs\\Main%Y%m.log";
    settings.m_TransferLogFile = "Xfer%d.txt";
    m_Log = std::make_unique<CLog>(settings);
    SetTheLog(m_Log.get());
  }
  void TearDown() override {
    // The global log is cleared before the CLog is destroyed, so nothing reaches a deleted log.
    SetTheLog(nullptr);
    m_Log.reset();
    CTempFolderTest::TearDown();
  }
  // This builds the C: spelling with backslashes. For m_Dir "/tmp/zarn-test-ab12" and "logs\\x" it
  // gives "C:\tmp\zarn-test-ab12\logs\x". An empty relative path leaves a trailing backslash.
  std::string Win(const std::string& relative) const {
    std::string path = "C:" + m_Dir + "/" + relative;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  std::unique_ptr<CLog> m_Log;
};

TEST_F(ServerFilesTest, OwnFilesWhateverTheSpelling) {
  struct {
    std::string m_Path;
    bool m_Own;
  } cases[] = {
      {Win("VezOvazor.dat"), true},
      {Win("vezovazor.DAT"), true},
      {Win("VezOvazor.dat.bak"), true},
      {Win(".VezOvazor.ini.tmp1234-5"), true},
      {Win(".lock"), true},
      {Win(".Index\\C@ftp@pub.txt"), true},
      {Win("sysmsg3@127.0.0.1.txt"), true},
      {Win("logs\\Main202001.log"), true},
      {Win("Xfer31.txt"), true},
      {"E:\\VezOvazor.ini", true},
      {"E:\\sub\\..\\zarn-dozi.sock", true},
      {Win("sub\\link-to-installation\\ZarnDoziAlias.ini"), true},
      {Win("notes.txt"), false},
      {Win("sub\\VezOvazor.dat"), false},
      {Win("logs\\Other.log"), false},
      {Win("LogFile.log"), false},  // not this server's log name
      {"C:\\VezOvazor.dat", false},
      {"E:\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CServerFiles::Instance().IsOwnFile(c.m_Path), c.m_Own) << c.m_Path;
  // The same name counts in logs, where the pattern puts it, but not in sub.
  EXPECT_TRUE(CServerFiles::Instance().IsOwnEntry(Win("logs"), "Main199912.log"));
  EXPECT_FALSE(CServerFiles::Instance().IsOwnEntry(Win("sub"), "Main199912.log"));
}

TEST_F(ServerFilesTest, TheInstallationFolderAndTheFoldersAboveItHoldOwnFiles) {
  const CServerFiles& own = CServerFiles::Instance();
  // The folder itself and every folder above it hold own files, in any spelling. A sibling
  // subfolder and a path that does not exist do not.
  EXPECT_TRUE(own.HoldsOwnFiles(Win("")));
  EXPECT_TRUE(own.HoldsOwnFiles("E:\\"));
  EXPECT_TRUE(own.HoldsOwnFiles(Win("sub\\link-to-installation")));
  EXPECT_TRUE(own.HoldsOwnFiles("C:\\"));
  EXPECT_TRUE(own.HoldsOwnFiles(Win("..")));
  EXPECT_FALSE(own.HoldsOwnFiles(Win("sub")));
  EXPECT_FALSE(own.HoldsOwnFiles(Win("missing")));
}

TEST(ServerFilesNames, LogPatternsBecomeWildcards) {
  EXPECT_EQ(CServerFiles::LogNameWildcard("LogFile.log"), "LogFile.log");
  EXPECT_EQ(CServerFiles::LogNameWildcard("Xfer%Y%m.log"), "Xfer*.log");
  // Each %-field, including E and O modified ones, becomes *, %% becomes a single %, and a lone
  // trailing % stays as it is.
  EXPECT_EQ(CServerFiles::LogNameWildcard("a%%b%Ey-%Od"), "a%b*-*");
  EXPECT_EQ(CServerFiles::LogNameWildcard("end%"), "end%");
}

}  // namespace
