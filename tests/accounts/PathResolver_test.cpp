/*
 * Checks how GetPath turns a client or local path into a permitted local path for one test user.
 * Each test adds path entries through AddEntry, calls Resolve to rebuild the user links, then
 * calls Get, which clears the log and calls GetPath. It then checks the returned flag, the fields
 * of m_Result and the trace lines the resolver logs at level 'D', or 'F' for banned uploads. The
 * fixture copies the global options in SetUp and writes them back in TearDown, since some tests
 * change the visual file system type. Other tests cover IsPartOfPath, the wildcard list matcher
 * and the ToClientPath and ToLocalPath conversions.
 */
#include "accounts/PathResolver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "AccountsTestSupport.h"
#include "host/Options.h"
#include "platform/Wildcard.h"

// Defined in ShellLink_test.cpp; returns the bytes of a shell link file whose target is base
// followed by suffix, used here to put shortcut files into the ftp folder.
std::string MakeShellLink(const std::string& base, const std::string& suffix, bool withIdList = true);

namespace {

// A permission value of 1 grants and 0 does not, while the default 2 sets nothing. A deeper entry
// with 2 keeps what its parent gives (DeeperEntryAddsToItsParent), and a 2 left after merging
// refuses access (UndefinedPermissionIsRefused). The flag fields default to 0.
struct SEntry {
  int32_t m_Read = 2, m_Write = 2, m_Delete = 2, m_List = 2, m_Create = 2, m_Remove = 2;
  int32_t m_Root = 0, m_Recursive = 0, m_Deny = 0, m_Map = 0, m_Home = 0;
};

// Copies an SEntry into the stored field form, with m_Map going to m_Mapping, and inserts it into
// the user's path list under path. The optional alias is the name a mapped entry shows to the
// client (see MappedRootShowsRootRelativePathsAndAliases).
void AddEntry(CUser* user, const std::string& path, const SEntry& e, const std::string& alias = "") {
  SStoredPathFields f;
  f.m_Read = e.m_Read;
  f.m_Write = e.m_Write;
  f.m_Delete = e.m_Delete;
  f.m_List = e.m_List;
  f.m_Create = e.m_Create;
  f.m_Remove = e.m_Remove;
  f.m_Root = e.m_Root;
  f.m_Recursive = e.m_Recursive;
  f.m_Deny = e.m_Deny;
  f.m_Mapping = e.m_Map;
  f.m_Home = e.m_Home;
  user->m_Paths.InsertStored(path, alias, f);
}

// A user "bob" whose only paths are the ones a test gives; the default set grants nothing.
class PathResolverTest : public CAccountsTest {
 protected:
  // Each test starts with visual file system type 0, so client paths take the form /C/ftp, and
  // with a default set whose record list is empty, so only the user's own entries grant anything.
  // The temp folder holds ftp/in/sub and ftp/readme.txt (5 bytes), and m_Ftp is the ftp folder in
  // Windows form.
  void SetUp() override {
    CAccountsTest::SetUp();
    m_Saved = Options();
    Options().m_VisualFileSystemType = 0;
    m_Bob = AddUser("bob");
    m_System = CUser::FirstDefault();
    m_System->m_Paths.SetNewRecordList();
    Resolve();  // links point into path lists: renew them after every list change
    m_Dir.MakeDir("ftp/in/sub");
    m_Dir.MakeFile("ftp/readme.txt", "hello");
    m_Ftp = m_Dir.Win("ftp");
  }
  void TearDown() override {
    Options() = m_Saved;
    CAccountsTest::TearDown();
  }
  void Resolve() { CUser::ResolveAll(); }
  // The log is cleared first so m_Log.Has only sees the trace of this call. The false argument
  // marks an ordinary request; MappedRootItselfResolvesToTheClientsRoot passes true for the home
  // path at login. cwd is the client directory that a relative path starts from.
  bool Get(const std::string& path, int mode, const std::string& cwd = "/") {
    m_Log.Clear();
    return GetPath(m_Bob, path, cwd, mode, false, m_Result);
  }
  // Adds a recursive root entry on the ftp folder with List granted, and Read and the mapping flag
  // as given. Write, Delete, Create and Remove stay 2, and the caller runs Resolve.
  void GiveFtpRoot(int32_t read = 1, int32_t map = 0) {
    SEntry root;
    root.m_Root = root.m_Recursive = 1;
    root.m_Read = read;
    root.m_List = 1;
    root.m_Map = map;
    AddEntry(m_Bob, m_Ftp, root);
  }
  // A root bob may write into, and the Visitor class's unwanted-file patterns.
  void BanInWritableRoot(const std::string& unwantedFiles) {
    SEntry root;
    root.m_Root = root.m_Recursive = 1;
    root.m_Write = 1;
    AddEntry(m_Bob, m_Ftp, root);
    // Patterns go one per line; the tests use both CRLF and LF between them. The class record is
    // changed in place and Resolve follows.
    Record("Visitor", KIND_CLASS)->m_Banned.m_UnwantedFiles = unwantedFiles;
    Resolve();
  }

  // Holds the global options taken in SetUp and written back in TearDown, so a test that changes
  // them does not reach the next one.
  COptions m_Saved;
  CTempFolder m_Dir;
  CUser* m_Bob = nullptr;
  CUser* m_System = nullptr;
  std::string m_Ftp;
  PathResult m_Result;
};

TEST_F(PathResolverTest, DeeperEntryAddsToItsParent) {
  GiveFtpRoot();
  SEntry in;
  in.m_Write = 1;
  AddEntry(m_Bob, m_Ftp + "\\in", in);
  Resolve();

  // The root gives List and Read, and the 'in' entry adds Write, so the trace shows the merged set
  // 'List Read Write' for in/a.txt.
  ASSERT_TRUE(Get("/in/a.txt", FA_WRITE));
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\in\\a.txt");
  EXPECT_EQ(m_Result.m_Name, "a.txt");
  EXPECT_TRUE(m_Log.Has("GetUserPermsOnPath(" + m_Ftp + "\\in\\a.txt): Perms= List Read Write ", 'D'));

  // The 'in' entry is not recursive, so in/sub falls back to the root alone, where Write is still
  // 2 and the write is refused.
  EXPECT_FALSE(Get("/in/sub/a.txt", FA_WRITE));
  EXPECT_TRUE(m_Log.Has("GetPath():  Access denied - UserPerms.m_Write", 'D'));
}

TEST_F(PathResolverTest, UserEntryMergedLastOverridesTheDefaultSetsDeny) {
  SEntry deny;
  deny.m_Deny = deny.m_Recursive = 1;
  // A recursive DENY entry in the default set refuses the file while the user has no entry of
  // their own.
  AddEntry(m_System, m_Ftp, deny);
  Resolve();
  EXPECT_FALSE(Get(m_Ftp + "\\readme.txt", FA_READ));
  EXPECT_TRUE(m_Log.Has("GetUserPermsOnPath(): Access denied. Path has DENY flag.", 'D'));

  // The user's entries are merged after the default set and lift the deny. The result then carries
  // the file size, 5 for 'hello', and a non-zero time.
  GiveFtpRoot();
  Resolve();
  ASSERT_TRUE(Get("/readme.txt", FA_READ));
  EXPECT_EQ(m_Result.m_Size, 5);
  EXPECT_NE(m_Result.m_Time, 0);
}

TEST_F(PathResolverTest, UndefinedPermissionIsRefused) {
  GiveFtpRoot(2);
  Resolve();
  // A Read of 2 never becomes a grant. RMDIR on /in is refused too, because Remove was never set.
  EXPECT_FALSE(Get("/readme.txt", FA_READ));
  EXPECT_TRUE(m_Log.Has(
      "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !UserPerms.m_Read)", 'D'));
  EXPECT_FALSE(Get("/in", FA_RMDIR));
  EXPECT_TRUE(m_Log.Has(
      "GetPath():  Access denied - (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)\t|| !UserPerms.m_Remove)", 'D'));
  // A user whose lists cover nothing.
  m_Bob->m_Paths.SetNewRecordList();
  // With an empty list no entry covers the path, and the trace differs from a refused permission.
  Resolve();
  EXPECT_FALSE(Get(m_Ftp, FA_CHDIR));
  EXPECT_TRUE(m_Log.Has("GetUserPermsOnPath(): Access denied. Path not found.", 'D'));
}

TEST_F(PathResolverTest, IsPartOfPathComparesWholeComponents) {
  struct {
    const char* m_Entry;
    const char* m_Path;
    bool m_Recursive;
    bool m_Match;
  } const cases[] = {
      {"C:\\ftp", "C:\\ftp", false, true},      {"C:\\ftp\\", "C:\\ftp", false, true},
      {"C:\\ftp", "C:\\FTP\\", false, true},    {"C:\\ftp", "C:\\ftpdata", true, false},
      {"C:\\ftp", "C:\\ftp\\in", false, false}, {"C:\\ftp", "C:\\ftp\\in", true, true},
      {"C:\\", "C:\\x", true, true},            {"\\", "D:\\any", true, true},
      {"\\", "D:\\any", false, false},          {"C:\\ftp\\in", "C:\\ftp", true, false},
  };
  // Trailing backslashes and letter case are ignored, and whole components are compared, so
  // 'C:\ftpdata' never matches 'C:\ftp'. A subfolder matches only when recursion is asked for, the
  // lone '\' entry covers every drive only recursively, and an entry deeper than the path never
  // matches.
  for (const auto& c : cases) {
    SPathEntry e;
    e.m_Path = c.m_Entry;
    EXPECT_EQ(IsPartOfPath(m_Bob, e, c.m_Path, c.m_Recursive), c.m_Match) << c.m_Entry << " ~ " << c.m_Path;
  }
  SPathEntry inactive;
  inactive.m_Path = "C:\\ftp";
  // An inactive entry never matches, even for its own path with recursion.
  inactive.m_Flags.m_Inactive = 1;
  EXPECT_FALSE(IsPartOfPath(m_Bob, inactive, "C:\\ftp", true));
}

TEST_F(PathResolverTest, IllegalComponentsAndClimbingAboveTheRoot) {
  GiveFtpRoot();
  m_Dir.MakeDir("b");
  Resolve();
  struct {
    const char* m_Path;
    const char* m_Trace;
  } const refused[] = {
      {"/in/.../x", "Illegal path: '...' is not allowed."},
      {"/in/ .x", "Illegal path: Space can not be followed by '.' or '\\'."},
      {"/ /in", "Illegal path: Space can not be followed by '.' or '\\'."},
      {"/aa/../../b", "GetUserPermsOnPath(): Access denied. Path not found."},
      {"/a/b", "GetUserPermsOnPath(): Access denied. Path not found."},  // "/a" names drive A:
  };
  // A component of '...' is refused, and so is a space followed by '.' or '\', also when it starts
  // the first component.
  for (const auto& c : refused) {
    EXPECT_FALSE(Get(c.m_Path, FA_CHDIR)) << c.m_Path;
    EXPECT_TRUE(m_Log.Has(c.m_Trace, 'D')) << c.m_Path;
  }
  // ".." leaves the root for the folder beside it; an entry there lets it through.
  SEntry b;
  AddEntry(m_Bob, m_Dir.Win("b"), b);
  // The first '..' cancels 'aa' and the second climbs out of the ftp root into the temp folder, so
  // the path names its 'b' folder. Before this entry existed, the same request was refused as not
  // found.
  ASSERT_TRUE(Get("/aa/../../b", FA_CHDIR)) << m_Log.Text();
  EXPECT_EQ(m_Result.m_LocalPath, m_Dir.Win("b"));
  EXPECT_EQ(m_Result.m_ClientPath, ToClientPath(m_Dir.Win("b")));
  // ".." never climbs above the drive.
  EXPECT_FALSE(Get("/../../../../../../../../..", FA_LIST));
  EXPECT_TRUE(m_Log.Has("GetPath(): 'C:\\'", 'D'));
}

TEST_F(PathResolverTest, OverwriteNeedsDeleteAndUniqueRefusesAnExistingFile) {
  SEntry root;
  root.m_Root = root.m_Recursive = 1;
  root.m_Write = 1;
  AddEntry(m_Bob, m_Ftp, root);
  Resolve();
  // The root grants Write but not Delete, so a new file may be written. FA_UNIQUE passes because
  // the file does not exist yet.
  EXPECT_TRUE(Get("/new.txt", FA_WRITE | FA_UNIQUE));
  EXPECT_FALSE(Get("/readme.txt", FA_WRITE));
  EXPECT_TRUE(m_Log.Has("GetPath():  Access denied - File exist. Missing DELETE perms to overwrite.", 'D'));
  // The flag is changed on the stored entry itself, and the next Get sees it without another
  // Resolve.
  m_Bob->m_Paths.FindPath(m_Ftp)->m_Flags.m_Delete = 1;
  EXPECT_TRUE(Get("/readme.txt", FA_WRITE));
  EXPECT_FALSE(Get("/readme.txt", FA_WRITE | FA_UNIQUE));
  EXPECT_TRUE(m_Log.Has("GetPath():  Access denied - File exist. FA_UNIQUE specified.", 'D'));
  // A write needs an existing parent directory. A missing parent and a parent that is a file are
  // refused with separate traces.
  EXPECT_FALSE(Get("/nowhere/new.txt", FA_WRITE));
  EXPECT_TRUE(m_Log.Has("GetPath():  Access denied - Invalid path - parent does not exist.", 'D'));
  EXPECT_FALSE(Get("/readme.txt/new.txt", FA_WRITE));
  EXPECT_TRUE(m_Log.Has("GetPath():  Access denied - Invalid path - parent is not a directory.", 'D'));
  // 4 is not a mode the resolver knows, so it refuses the request and logs the unknown mode.
  EXPECT_FALSE(Get("/xx", 4));
  EXPECT_TRUE(m_Log.Has("*****GetPath()****** Called with unknown mode!", 'D')) << m_Log.Text();
}

TEST_F(PathResolverTest, BannedUploadIsLoggedAtFileLevel) {
  BanInWritableRoot("*.com\r\n*.EXE");
  // '*.EXE' bans 'tool.exe', so patterns ignore case. The refusal is logged at level 'F' rather
  // than 'D'.
  EXPECT_FALSE(Get("/tool.exe", FA_WRITE));
  EXPECT_TRUE(m_Log.Has("Upload of file 'tool.exe' is rejected. It is banned!", 'F'));
  // A pattern must match the whole name: 'tool.exe.txt' ends in '.txt' and passes.
  EXPECT_TRUE(Get("/tool.exe.txt", FA_WRITE));
  // IsBannedFile accepts a full local path: 'C:\x\A.COM' is banned by '*.com'.
  EXPECT_TRUE(IsBannedFile(m_Bob, "C:\\x\\A.COM"));
  // A name that matches the unwanted list is not reported as a dupe exception here.
  EXPECT_FALSE(IsDupeException(m_Bob, "a.com"));
}

// A star or question mark in the name is an ordinary byte of the name: "*.exe" must not let
// "*x.exe" through by taking the name's star for its own.
TEST_F(PathResolverTest, BannedPatternsHoldForNamesWithWildcardCharacters) {
  BanInWritableRoot("*.exe\n?.com");
  // Each name is matched as plain text. '*x.exe' ends in '.exe', and '*.com' is one character
  // followed by '.com', which '?.com' matches.
  for (const char* name : {"*x.exe", "**.exe", "*.exe", "?.com", "*.com"}) {
    EXPECT_FALSE(Get(std::string("/") + name, FA_WRITE)) << name;
    EXPECT_TRUE(m_Log.Has(std::string("Upload of file '") + name + "' is rejected. It is banned!", 'F')) << name;
  }
}

TEST_F(PathResolverTest, NamePatterns) {
  struct {
    const char* m_Patterns;
    const char* m_Name;
    bool m_Match;
  } const cases[] = {
      {"*.exe", "A.EXE", true}, {"*.exe", "a.exe.txt", false}, {"a?c", "abc", true}, {"a?c", "ac", false},
      {"*", "", true},          {"", "", true},                {"", "x", false},     {"x\ny*", "yes", true},
      {"*.*", "noext", false},  {"a*b*c", "aXbYc", true},
  };
  // Patterns are split at line breaks, and one match is enough. '*' matches the empty name, an
  // empty list matches only the empty name, '*.*' needs a dot in the name, and '?' stands for
  // exactly one character, so 'a?c' rejects 'ac'.
  for (const auto& c : cases)
    EXPECT_EQ(platform::MatchWildcardList(c.m_Patterns, c.m_Name), c.m_Match) << c.m_Patterns << " ~ " << c.m_Name;
}

TEST_F(PathResolverTest, SymbolicLinksAreResolvedBeforeTheCheck) {
  GiveFtpRoot();
  m_Dir.MakeFile("outside/secret.txt", "s");
  std::filesystem::create_directory_symlink(m_Dir.Host() + "/outside", m_Dir.Host() + "/ftp/out");
  std::filesystem::create_symlink("readme.txt", m_Dir.Host() + "/ftp/alias.txt");
  std::filesystem::create_symlink("/nonexistent-zarn/../x", m_Dir.Host() + "/ftp/dangling");
  Resolve();
  // The directory link 'out' leads to the temp folder's 'outside', beyond the root. The trace
  // shows the resolved target and the check is made on it, so the read is refused as not found.
  EXPECT_FALSE(Get("/out/secret.txt", FA_READ));
  EXPECT_TRUE(m_Log.Has("GetPath(): '" + m_Dir.Win("outside/secret.txt") + "'", 'D'));
  EXPECT_TRUE(m_Log.Has("GetUserPermsOnPath(): Access denied. Path not found.", 'D'));
  // The relative file link resolves to readme.txt beside it, and m_LocalPath is the target, not
  // the link.
  ASSERT_TRUE(Get("/alias.txt", FA_READ));
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\readme.txt");
  // A link whose target does not exist is refused.
  EXPECT_FALSE(Get("/dangling", FA_READ));
}

TEST_F(PathResolverTest, ShortcutFilesAreResolvedBeforeTheCheck) {
  GiveFtpRoot();
  m_Dir.MakeFile("other/f.txt", "f");
  m_Dir.MakeFile("ftp/other.lnk", MakeShellLink(m_Dir.Win("other") + "\\", ""));
  m_Dir.MakeFile("ftp/broken.lnk", "not a shortcut");
  Resolve();
  // The shortcut leads to the 'other' folder outside the root. The read is checked there and
  // refused until an entry covers 'other'.
  EXPECT_FALSE(Get("/other.lnk/f.txt", FA_READ));
  EXPECT_TRUE(m_Log.Has("GetPath(): '" + m_Dir.Win("other/f.txt") + "'", 'D'));
  SEntry other;
  other.m_Read = 1;
  AddEntry(m_Bob, m_Dir.Win("other"), other);
  ASSERT_TRUE(Get("/other.lnk/f.txt", FA_READ));
  EXPECT_EQ(m_Result.m_LocalPath, m_Dir.Win("other/f.txt"));
  ASSERT_TRUE(Get("/broken.lnk", FA_READ));  // a file that is no shortcut stays a file
}

// Entries match without regard to case, but only the folder the disk really opens: an entry
// spelt in another case still covers its folder, and never a folder that only shares its spelling.
TEST_F(PathResolverTest, EntriesCoverTheFolderTheDiskOpens) {
  GiveFtpRoot(0);
  m_Dir.MakeFile("ftp/Pub/f.txt", "granted");
  m_Dir.MakeFile("ftp/PUB/f.txt", "twin");
  m_Dir.MakeFile("ftp/in/f.txt", "in");
  SEntry read;
  read.m_Read = read.m_Recursive = 1;
  AddEntry(m_Bob, m_Ftp + "\\Pub", read);
  // The whole entry path, drive and temp folders included, is upper-cased, and it still covers
  // ftp/in.
  std::string upper = m_Ftp + "\\IN";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  AddEntry(m_Bob, upper, read);
  Resolve();

  // Pub and PUB are separate folders on the disk. The entry on 'Pub' grants read of Pub/f.txt
  // ('granted', 7 bytes) and nothing in PUB, and the root's Read of 0 grants nothing either.
  ASSERT_TRUE(Get("/Pub/f.txt", FA_READ));
  EXPECT_EQ(m_Result.m_Size, 7);
  EXPECT_FALSE(Get("/PUB/f.txt", FA_READ));
  // 'U' (0x55) sorts before 'u' (0x75), so of the two spellings 'PUB' is taken, and the entry on
  // 'Pub' does not cover it.
  EXPECT_FALSE(Get("/pub/f.txt", FA_READ));  // no exact name: the first in byte order, "PUB"
  ASSERT_TRUE(Get("/IN/F.TXT", FA_READ));
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\in\\f.txt");  // the names the disk opens
}

TEST_F(PathResolverTest, DeleteRemoveAndRenameSourceKeepTheShortcutItself) {
  SEntry root;
  root.m_Root = root.m_Recursive = 1;
  root.m_Read = root.m_Delete = root.m_Remove = root.m_List = 1;
  AddEntry(m_Bob, m_Ftp, root);
  Resolve();
  std::filesystem::create_symlink("readme.txt", m_Dir.Host() + "/ftp/alias.txt");
  std::filesystem::create_directory_symlink("in", m_Dir.Host() + "/ftp/inlink");
  m_Dir.MakeFile("ftp/short.lnk", MakeShellLink(m_Ftp + "\\readme.txt", ""));
  // For FA_DELETE the last component is not followed, so the link or shortcut itself is the
  // result. For FA_READ the same name leads to readme.txt.
  for (const char* name : {"alias.txt", "short.lnk"}) {
    ASSERT_TRUE(Get(std::string("/") + name, FA_DELETE)) << name;
    EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\" + name);
    ASSERT_TRUE(Get(std::string("/") + name, FA_READ)) << name;
    EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\readme.txt");
  }
  // RMDIR on a directory link also keeps the link itself as the result.
  ASSERT_TRUE(Get("/inlink", FA_RMDIR));
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\inlink");
  ASSERT_TRUE(Get("/inlink/sub", FA_RMDIR));  // a link on the way still leads to its target
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\in\\sub");
}

TEST_F(PathResolverTest, ShortcutTargetsAreCheckedLikeClientPaths) {
  GiveFtpRoot();
  m_Dir.MakeFile("ftp/in\x01side/f.txt", "f");
  std::filesystem::create_directory_symlink(m_Dir.Host() + "/ftp/in\x01side", m_Dir.Host() + "/ftp/forged");
  // These targets are refused: a component holding byte 0x01 or 0x7F, drive Q:, a relative path, a
  // forward slash and a UNC share. Each one is written as a shortcut, and reading through it must
  // fail with the same trace.
  const std::string bad[] = {m_Ftp + "\\in\x01side", m_Ftp + "\\in\x7fside", "Q:\\ftp", "ftp\\in",
                             m_Ftp + "/in", "\\\\server\\share"};
  Resolve();
  int i = 0;
  for (const std::string& target : bad) {
    m_Dir.MakeFile("ftp/bad" + std::to_string(i) + ".lnk", MakeShellLink(target, ""));
    EXPECT_FALSE(Get("/bad" + std::to_string(i) + ".lnk/f.txt", FA_READ)) << i;
    EXPECT_TRUE(m_Log.Has("GetPath(): Access denied - Link target can not be resolved.", 'D')) << i;
    ++i;
  }
  // A symbolic link into the folder with 0x01 in its name fails with the same trace, so link
  // targets get the same check as shortcut targets.
  EXPECT_FALSE(Get("/forged/f.txt", FA_READ));
  EXPECT_TRUE(m_Log.Has("GetPath(): Access denied - Link target can not be resolved.", 'D'));
}

TEST_F(PathResolverTest, DriveLevelPathsAllowOnlyChdirAndList) {
  // With the default set list given an empty text, the drive level is reachable. '/' lists as '\',
  // and '/c' is the drive 'c:\' with an empty name.
  m_System->m_Paths.SetDefaultSetList("");
  Resolve();
  ASSERT_TRUE(Get("/", FA_LIST));
  EXPECT_EQ(m_Result.m_LocalPath, "\\");
  EXPECT_EQ(m_Result.m_ClientPath, "/");
  ASSERT_TRUE(Get("/c", FA_CHDIR));
  EXPECT_EQ(m_Result.m_LocalPath, "c:\\");
  EXPECT_EQ(m_Result.m_ClientPath, "/c");
  EXPECT_EQ(m_Result.m_Name, "");
  ASSERT_TRUE(Get("tmp", FA_CHDIR, "/c"));
  EXPECT_EQ(m_Result.m_LocalPath, "c:\\tmp");
  EXPECT_EQ(m_Result.m_ClientPath, "/c/tmp");
  // At drive level only CHDIR and LIST are allowed, so RMDIR is refused.
  EXPECT_FALSE(Get("/c", FA_RMDIR));
  EXPECT_TRUE(m_Log.Has("GetPath(): Access denied - (mode == FA_CHDIR) || ((mode == FA_LIST) && UserPerms.m_List)",
                        'D'));
  // A drive-relative path such as 'c:name' is refused.
  EXPECT_FALSE(Get("c:name", FA_CHDIR));
}

TEST_F(PathResolverTest, MappedRootItselfResolvesToTheClientsRoot) {
  GiveFtpRoot(1, 1);
  Resolve();
  // With the root mapped, '/' is the ftp folder itself and the client sees '/'.
  ASSERT_TRUE(Get("/", FA_CHDIR));
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp);
  EXPECT_EQ(m_Result.m_ClientPath, "/");
  ASSERT_TRUE(GetPath(m_Bob, m_Ftp, "/", FA_CHDIR, true, m_Result));  // the home path at login
  EXPECT_EQ(m_Result.m_ClientPath, "/");
}

TEST_F(PathResolverTest, MappedRootShowsRootRelativePathsAndAliases) {
  GiveFtpRoot(1, 1);
  m_Dir.MakeFile("other/f.txt", "f");
  SEntry map;
  map.m_Map = map.m_Recursive = 1;
  map.m_Read = 1;
  AddEntry(m_Bob, m_Dir.Win("other"), map, "extra");
  Resolve();
  // Paths under a mapped root are shown relative to it, without a drive letter.
  ASSERT_TRUE(Get("/in", FA_CHDIR));
  EXPECT_EQ(m_Result.m_LocalPath, m_Ftp + "\\in");
  EXPECT_EQ(m_Result.m_ClientPath, "/in");
  ASSERT_TRUE(Get("sub", FA_CHDIR, "/in"));
  EXPECT_EQ(m_Result.m_ClientPath, "/in/sub");
  // The alias 'extra' puts the mapped 'other' folder at '/extra', both for an absolute path and
  // relative to cwd '/extra'.
  ASSERT_TRUE(Get("/extra/f.txt", FA_READ));
  EXPECT_EQ(m_Result.m_LocalPath, m_Dir.Win("other/f.txt"));
  EXPECT_EQ(m_Result.m_ClientPath, "/extra/f.txt");
  ASSERT_TRUE(Get("f.txt", FA_READ, "/extra"));
  EXPECT_EQ(m_Result.m_LocalPath, m_Dir.Win("other/f.txt"));
  std::string mapped;
  // With one mapped entry, the text is ';extra;' followed by its local path.
  GetMappedDirs(m_Bob, mapped);
  EXPECT_EQ(mapped, ";extra;" + m_Dir.Win("other"));
}

// Listing workers pass the setting they were handed instead of reading the server's.
TEST(ToClientPath, FollowsTheVisualTypeGiven) {
  // Type 0 turns 'D:\ftp\pub' into '/D/ftp/pub' and keeps the case of the letter. It drops the
  // backslash after a bare drive and keeps a relative path relative, while type 1 leaves the local
  // form unchanged.
  EXPECT_EQ(ToClientPath("D:\\ftp\\pub", 0), "/D/ftp/pub");
  EXPECT_EQ(ToClientPath("D:\\", 0), "/D");
  EXPECT_EQ(ToClientPath("sub\\deeper", 0), "sub/deeper");
  EXPECT_EQ(ToClientPath("D:\\ftp\\pub", 1), "D:\\ftp\\pub");
}

TEST_F(PathResolverTest, ClientAndLocalForms) {
  struct {
    const char* m_Local;
    const char* m_Client;
  } const unix[] = {{"C:\\ftp\\pub", "/C/ftp/pub"}, {"C:\\", "/C"}, {"\\", "/"}, {"\\pub\\", "/pub"}};
  // Without a type argument the global option decides. A leading '\' with no drive stays rooted,
  // and a trailing '\' is dropped.
  for (const auto& c : unix) EXPECT_EQ(ToClientPath(c.m_Local), c.m_Client) << c.m_Local;
  Options().m_VisualFileSystemType = 1;
  EXPECT_EQ(ToClientPath("C:\\ftp"), "C:\\ftp");
  struct {
    const char* m_Client;
    const char* m_Local;
  } const local[] = {{"/c", "c:"}, {"/c/ftp/pub", "c:\\ftp\\pub"}, {"/pub/x", "\\pub\\x"}, {"/", "\\"}};
  // ToLocalPath keeps the case of the drive letter and gives a bare drive without its backslash,
  // 'c:'.
  for (const auto& c : local) EXPECT_EQ(ToLocalPath(c.m_Client), c.m_Local) << c.m_Client;
}

}  // namespace
