/*
 * Tests CFileAccessTab, the list of path entries with permission flags that each account holds.
 * Entries loaded through InsertStored stay sorted with the default-permissions entry first.
 * Duplicates that differ only in case are dropped with a warning, stored fields are masked to
 * their bit widths, and over-long paths are cut. Interactive edits go through AddPath, UpdatePath
 * and DeletePath, which use m_CurPerms. ApplyEditingRules and IsValidAlias decide which flag
 * combinations and mapping aliases an entry may keep.
 */
#include "accounts/FileAccessTab.h"

#include <gtest/gtest.h>

#include "AccountsTestSupport.h"

namespace {

// Collects paths in list order, so comparisons check the order as well as the contents.
std::vector<std::string> Paths(const CFileAccessTab& tab) {
  std::vector<std::string> out;
  for (const auto& e : tab.Entries()) out.push_back(e->m_Path);
  return out;
}

TEST(FileAccessTab, StoredPathsStaySortedAndDuplicatesAreDropped) {
  CLogCapture log;
  CFileAccessTab tab;
  tab.Clear();
  SStoredPathFields f;
  f.m_Read = 1;
  EXPECT_TRUE(tab.InsertStored("C:\\ftp", "", f));
  EXPECT_TRUE(tab.InsertStored("C:\\aaa", "", f));
  EXPECT_TRUE(tab.InsertStored(DEFAULT_PERMISSIONS_PATH, "", f));
  f.m_Read = 0;
  // Differing only in case makes this a duplicate. It is refused, and the entry read first keeps
  // its read flag.
  EXPECT_FALSE(tab.InsertStored("c:\\FTP", "", f));
  EXPECT_TRUE(log.Has("CFileAccessTab::Load() - Detected dublicate path 'c:\\FTP'. Path is deleted. Please verify "
                      "that the path left has correct permissions!",
                      'W'));
  EXPECT_EQ(Paths(tab), (std::vector<std::string>{DEFAULT_PERMISSIONS_PATH, "C:\\aaa", "C:\\ftp"}));
  EXPECT_EQ(tab.FindPath("C:\\FTP")->m_Flags.m_Read, 1u);  // the first one read stays
}

TEST(FileAccessTab, StoredFieldsAreMaskedAndLongPathsCut) {
  CFileAccessTab tab;
  tab.Clear();
  SStoredPathFields f;
  f.m_Read = 7;    // two bits: 3
  f.m_Root = 6;    // one bit: 0
  f.m_Deny = -1;   // one bit: 1
  std::string longPath = "C:\\" + std::string(400, 'a');
  tab.InsertStored(longPath, "", f);
  const SPathEntry& e = *tab.Entries().front();
  // The 403-character path is cut to MAX_LOCAL_PATH, whereas the JSON import refuses such a path.
  EXPECT_EQ(e.m_Path.size(), MAX_LOCAL_PATH);
  EXPECT_EQ(e.m_Flags.m_Read, 3u);
  EXPECT_EQ(e.m_Flags.m_Root, 0u);
  EXPECT_EQ(e.m_Flags.m_Deny, 1u);
  EXPECT_EQ(e.m_Flags.m_Inactive, 0u);
}

TEST(FileAccessTab, HomeAndRootAreUniqueInTheList) {
  CFileAccessTab tab;
  // AddPath and UpdatePath give each entry the flags in m_CurPerms. With Home and Root both set, a
  // new entry takes them over from the entry that had them.
  tab.m_CurPerms.m_Home = 1;
  tab.m_CurPerms.m_Root = 1;
  ASSERT_NE(tab.AddPath("C:\\one"), nullptr);
  ASSERT_NE(tab.AddPath("C:\\two"), nullptr);
  // A path that differs only in case from an existing one cannot be added.
  EXPECT_EQ(tab.AddPath("c:\\TWO"), nullptr);
  EXPECT_FALSE(tab.FindPath("C:\\one")->m_Flags.m_Home);
  EXPECT_FALSE(tab.FindPath("C:\\one")->m_Flags.m_Root);
  EXPECT_EQ(tab.FindHome(), tab.FindPath("C:\\two"));
  EXPECT_TRUE(tab.FindPath("C:\\two")->m_Flags.m_Recursive);  // Root forces Recursive
  // DeletePath matches without regard to case, and fails once the path is gone.
  EXPECT_TRUE(tab.DeletePath("C:\\ONE"));
  EXPECT_FALSE(tab.DeletePath("C:\\one"));
  tab.m_CurPerms = UserPerms::NewEntry();
  // Updating with new-entry flags clears Home, so the list has no home left.
  EXPECT_TRUE(tab.UpdatePath("C:\\two"));
  EXPECT_EQ(tab.FindHome(), nullptr);
  EXPECT_FALSE(tab.UpdatePath("C:\\none"));
}

TEST(FileAccessTab, EditingRules) {
  // Each case gives input flags and an alias, then the flags and alias expected after the rules.
  // An invalid alias falls back to the folder name, or to a drive name for a drive root. "x" is
  // itself too short to be an alias, so D:\x gets one made from the number passed last.
  struct {
    const char* m_Path;
    bool m_Deny, m_Root, m_Home, m_Map;
    const char* m_Alias;
    bool m_WantRoot, m_WantHome, m_WantMap;
    const char* m_WantAlias;
  } const cases[] = {
      {"C:\\", false, false, false, true, "", false, false, true, "C-DRIVE"},
      {"D:\\x", false, false, false, true, "-bad", false, false, true, "x3e8"},  // time 1000 in hex
      {"D:\\pub", false, false, false, true, "a", false, false, true, "pub"},
      {"D:\\pub", false, false, false, true, "files", false, false, true, "files"},
      {"D:\\pub", false, false, false, true, "my:files", false, false, true, "pub"},
      {"D:\\pub", false, false, false, false, "files", false, false, false, ""},  // not a mapping
      {"D:\\pub", false, true, false, true, "files", true, false, true, ""},      // the root has no alias
      {"D:\\pub", true, true, true, true, "files", false, false, false, ""},      // DENY clears the rest
      {"\\", false, false, false, true, "all", false, false, false, ""},          // "\" is no mapping
      {" [default permissions]", false, true, true, true, "x", false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.m_Path) + " / " + c.m_Alias);
    UserPerms p = UserPerms::NewEntry();
    p.m_Deny = c.m_Deny;
    p.m_Root = c.m_Root;
    p.m_Home = c.m_Home;
    p.m_Map = c.m_Map;
    std::string alias = c.m_Alias;
    CFileAccessTab::ApplyEditingRules(c.m_Path, p, alias, 1000);
    EXPECT_EQ(static_cast<bool>(p.m_Root), c.m_WantRoot);
    EXPECT_EQ(static_cast<bool>(p.m_Home), c.m_WantHome);
    EXPECT_EQ(static_cast<bool>(p.m_Map), c.m_WantMap);
    EXPECT_EQ(alias, c.m_WantAlias);
  }
}

TEST(FileAccessTab, AliasValidity) {
  for (const char* ok : {"pub", "ab", "my files", "a.b"}) EXPECT_TRUE(CFileAccessTab::IsValidAlias(ok)) << ok;
  // Aliases need at least two characters, may not start with a space or '-', may not be "..", and
  // may not contain any of the punctuation listed.
  for (const char* bad : {"", "a", " ab", "-ab", "..", "a*b", "a\"b", "a\\b", "a+b", "a(b", "a}b", "a[b", "a:b",
                          "a,b", "a?b"})
    EXPECT_FALSE(CFileAccessTab::IsValidAlias(bad)) << bad;
}

TEST(FileAccessTab, DefaultSetListWithoutWorkingDirectoryHasTwoEntries) {
  CFileAccessTab tab;
  // With no working directory, "\" is both root and home, and it allows listing but not reading.
  tab.SetDefaultSetList("");
  EXPECT_EQ(Paths(tab), (std::vector<std::string>{DEFAULT_PERMISSIONS_PATH, "\\"}));
  const SPathEntry* root = tab.FindRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, tab.FindHome());
  EXPECT_EQ(root->m_Flags.m_List, 1u);
  EXPECT_EQ(root->m_Flags.m_Read, 0u);
}

}  // namespace
