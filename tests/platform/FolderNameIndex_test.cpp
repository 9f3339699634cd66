#include "platform/FolderNameIndex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/Fd.h"
#include "platform/ResolvedPath.h"

namespace fs = std::filesystem;

namespace {

class FolderNameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-index-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
  }
  void TearDown() override { fs::remove_all(m_Root); }

  std::string Folder(const std::string& name) {
    std::string path = m_Root + "/" + name;
    fs::create_directories(path);
    return path;
  }
  static void Touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
  }
  static CFd OpenFolder(const std::string& path) { return CFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); }
  // An index is kept only for a folder whose last change is not in the clock's current tick.
  static void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  std::string m_Root;
};

// The index must answer exactly as the scan does: the first entry in byte order among those equal
// ignoring ASCII case, never a name with a backslash, and no folding beyond ASCII letters.
TEST_F(FolderNameIndexTest, AnswersExactlyAsTheScan) {
  std::string folder = Folder("names");
  for (const char* name : {"README.txt", "Readme.TXT", "readme.txt", "a\\b", "A\\B", "\xc3\x84.txt", "\xc3\xa4.txt",
                           "[x]", "{x}", "@home", "x_y", "read", "readme.txt.bak", "only\\here", "Zeta", "zeta"}) {
    Touch(folder + "/" + name);
  }
  LetSettle();
  struct {
    const char* m_Query;
    std::optional<std::string> m_Expected;
  } const cases[] = {
      {"readme.TXT", "README.txt"},   // of three spellings, the first in byte order
      {"README.TXT", "README.txt"},
      {"ZETA", "Zeta"},
      {"a\\B", std::nullopt},          // a name with a backslash never matches
      {"only\\here", std::nullopt},
      {"\xc3\xa4.TXT", "\xc3\xa4.txt"},  // ASCII letters fold, other bytes stay
      {"\xc3\x84.TXT", "\xc3\x84.txt"},
      {"{X}", "{x}"},                  // brackets and braces differ by the case bit but are no letters
      {"[X]", "[x]"},
      {"`HOME", std::nullopt},         // '`' is '@' with the case bit
      {"X_Y", "x_y"},
      {"REA", std::nullopt},           // no prefix matches
      {"READMe.txt.BAK", "readme.txt.bak"},
      {"missing", std::nullopt},
  };
  CFolderNameIndex index(0);
  CFd fd = OpenFolder(folder);
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ScanFolderForName(fd.Get(), c.m_Query), c.m_Expected) << c.m_Query;
    EXPECT_EQ(index.Find(fd.Get(), c.m_Query), c.m_Expected) << c.m_Query;
  }
  EXPECT_EQ(index.Scans(), 1u) << "every answer but the first came from the index";
}

// A large folder is read once; a miss afterwards costs no read, and every change to the folder's
// entries is seen by the very next look-up.
TEST_F(FolderNameIndexTest, ALargeFolderIsReadOnceAndChangesShowAtOnce) {
  constexpr int kEntries = 50000;
  std::string folder = Folder("big");
  char name[32];
  for (int i = 0; i < kEntries; ++i) {
    std::snprintf(name, sizeof name, "/f%05d.dat", i);
    Touch(folder + name);
  }
  LetSettle();
  CFolderNameIndex index;
  CFd fd = OpenFolder(folder);
  auto find = [&](const char* query) { return index.Find(fd.Get(), query); };
  auto scansDuring = [&](auto&& body) {
    uint64_t before = index.Scans();
    body();
    return index.Scans() - before;
  };

  EXPECT_EQ(scansDuring([&] {
              for (int i = 0; i < 20; ++i) EXPECT_EQ(find("MISSING.DAT"), std::nullopt);
              EXPECT_EQ(find("F04242.DAT"), "f04242.dat");
            }),
            1u);

  Touch(folder + "/NewFile.TXT");
  EXPECT_EQ(find("newfile.txt"), "NewFile.TXT") << "an added entry";
  fs::rename(folder + "/NewFile.TXT", folder + "/NEWFILE.txt");
  EXPECT_EQ(find("newfile.txt"), "NEWFILE.txt") << "a renamed entry";
  Touch(folder + "/NEWfile.txt");
  EXPECT_EQ(find("newfile.txt"), "NEWFILE.txt") << "'F' sorts before 'f'";
  fs::remove(folder + "/NEWFILE.txt");
  EXPECT_EQ(find("newfile.txt"), "NEWfile.txt") << "a deleted entry";
  fs::remove(folder + "/f04242.dat");
  EXPECT_EQ(find("F04242.DAT"), std::nullopt);

  LetSettle();
  EXPECT_EQ(scansDuring([&] {
              for (int i = 0; i < 20; ++i) EXPECT_EQ(find("missing.dat"), std::nullopt);
            }),
            1u);
  Touch(folder + "/Missing.Dat");
  EXPECT_EQ(scansDuring([&] { EXPECT_EQ(find("missing.dat"), "Missing.Dat"); }), 1u)
      << "a change to the folder drops its index";
}

// The walk of every file operation uses the process-wide index, for the last component and for a
// folder on the way.
TEST_F(FolderNameIndexTest, PathWalksMissInALargeFolderWithoutReadingItAgain) {
  std::string folder = Folder("walk");
  for (int i = 0; i < 2000; ++i) Touch(folder + "/e" + std::to_string(i));
  fs::create_directory(folder + "/Sub");
  Touch(folder + "/Sub/x");
  LetSettle();
  std::vector<SDrive> saved = CDriveTable::Instance().Drives();
  CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
  CFolderNameIndex& shared = CFolderNameIndex::Instance();
  uint64_t before = shared.Scans();
  for (int i = 0; i < 10; ++i) {
    CResolvedPath path;
    ASSERT_TRUE(path.Resolve("C:\\walk\\NOSUCH.txt"));
    EXPECT_FALSE(path.Exists());
    CResolvedPath below;
    ASSERT_TRUE(below.Resolve("C:\\walk\\SUB\\x"));
    EXPECT_TRUE(below.Exists());
    EXPECT_EQ(below.WinPath(), "C:\\walk\\Sub\\x");
  }
  EXPECT_EQ(shared.Scans() - before, 1u);
  CDriveTable::Instance().SetDrives(saved);
}

TEST_F(FolderNameIndexTest, HoldsOnlyTheMostRecentlyUsedFolders) {
  CFolderNameIndex index(0, 2);
  std::vector<CFd> folders;
  for (const char* name : {"one", "two", "three"}) {
    std::string folder = Folder(name);
    Touch(folder + "/Entry");
    folders.push_back(OpenFolder(folder));
  }
  LetSettle();
  for (const CFd& fd : folders) EXPECT_EQ(index.Find(fd.Get(), "ENTRY"), "Entry");
  EXPECT_EQ(index.Scans(), 3u);
  EXPECT_EQ(index.Find(folders[2].Get(), "entry"), "Entry");
  EXPECT_EQ(index.Find(folders[1].Get(), "entry"), "Entry");
  EXPECT_EQ(index.Scans(), 3u) << "the two most recent are held";
  EXPECT_EQ(index.Find(folders[0].Get(), "entry"), "Entry");
  EXPECT_EQ(index.Scans(), 4u) << "the oldest was dropped";
}

// Listing workers resolve paths while the main thread does: look-ups from several threads while
// the folder changes always give a right answer.
TEST_F(FolderNameIndexTest, ThreadsLookUpWhileTheFolderChanges) {
  std::string folder = Folder("shared");
  for (int i = 0; i < 1500; ++i) Touch(folder + "/n" + std::to_string(i));
  LetSettle();
  CFolderNameIndex index(1000);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      CFd fd = OpenFolder(folder);
      for (int i = 0; i < 300 && !stop; ++i) {
        std::string query = "N" + std::to_string((i * 7 + t) % 1500);
        if (index.Find(fd.Get(), query) != "n" + query.substr(1)) ++wrong;
        if (index.Find(fd.Get(), "gone") != std::nullopt) ++wrong;
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    Touch(folder + "/extra" + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
