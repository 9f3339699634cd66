/*
 * Tests the platform profile functions, which read and write ini files by file, section and key.
 * Reads return a default for a missing file, section or key, and they cut values to a buffer
 * length. Sections and keys match ignoring ASCII case, but blanks around a key name are part of
 * it. Writes change only the key's own line, put a new key at the end of its section or a new
 * section at the end of the file, and keep every other byte. The fixture maps C: to a fresh
 * folder, so Windows-style paths reach m_Ini, and restores the drive table afterwards.
 */
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/DriveTable.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder for ini files, with C: mapped to it; the drive table comes back afterwards.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zarn-profile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Root = fs::canonical(pattern).string();
    m_Ini = m_Root + "/VezOvazor.ini";
    m_SavedDrives = CDriveTable::Instance().Drives();
    CDriveTable::Instance().SetDrives({SDrive{'C', m_Root, DRIVE_FIXED, ""}});
  }
  void TearDown() override {
    CDriveTable::Instance().SetDrives(m_SavedDrives);
    fs::remove_all(m_Root);
  }

  void WriteIni(const std::string& content) { std::ofstream(m_Ini, std::ios::binary) << content; }
  std::string ReadIni() const {
    std::ifstream in(m_Ini, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  std::string m_Root;
  std::string m_Ini;
  std::vector<SDrive> m_SavedDrives;
};

TEST_F(ProfileTest, MissingFileOrSectionGivesDefaults) {
  EXPECT_EQ(platform::GetProfileString(m_Ini, "System", "Name", "dflt"), "dflt");
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "System", "Port", 21), 21);
  EXPECT_TRUE(platform::GetProfileKeys(m_Ini, "System").empty());
  WriteIni("[Other]\nPort=99\n");
  // A key under another section is not found, so the default comes back.
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "System", "Port", 21), 21);
}

TEST_F(ProfileTest, KeysMatchIgnoringCaseButKeepTheirBlanks) {
  WriteIni("[Log]\r\nLK_WARNINGS =1\r\n  Indented=2\r\nName = \t spaced value \t\r\n;Hidden=3\r\n");
  // The blank before '=' belongs to the key, so only "lk_warnings " with its trailing blank
  // matches.
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "log", "lk_warnings ", 7), 1);
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "LOG", "LK_WARNINGS", 7), 7);
  // Leading blanks are kept in the key as well.
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "Log", "  Indented", 7), 2);
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "Log", "Indented", 7), 7);
  // Blanks and tabs around a value are trimmed, but the blank inside "spaced value" is kept.
  EXPECT_EQ(platform::GetProfileString(m_Ini, "Log", "NAME ", ""), "spaced value");
  // A line starting with ';' is a comment and holds no key.
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "Log", ";Hidden", 7), 7);
  // The keys are listed in file order and spelled as in the file, blanks included.
  EXPECT_EQ(platform::GetProfileKeys(m_Ini, "LOG"),
            (std::vector<std::string>{"LK_WARNINGS ", "  Indented", "Name "}));
}

TEST_F(ProfileTest, ValuesAreCutToTheReadBuffer) {
  std::string longValue(300, 'v');
  WriteIni("[S]\nK=" + longValue + "\n");
  // Without a size the buffer holds 260 characters, and a size n keeps n - 1 characters: 5 gives
  // "vvvv", 0 gives "", and a default is cut the same way, 4 turning "default" into "def".
  EXPECT_EQ(platform::GetProfileString(m_Ini, "S", "K", ""), std::string(260, 'v'));
  EXPECT_EQ(platform::GetProfileString(m_Ini, "S", "K", "", 5), "vvvv");
  EXPECT_EQ(platform::GetProfileString(m_Ini, "S", "K", "", 0), "");
  EXPECT_EQ(platform::GetProfileString(m_Ini, "S", "none", "default", 4), "def");
}

TEST_F(ProfileTest, IntegersReadSignAndLeadingDigits) {
  struct SCase {
    const char* m_Value;
    int m_Expected;
  } cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"-5", -5},
      {"+7", 7},
      {"  42  ", 42},
      {"", 0},
      {"0x10", 0},
      {"- 3", 0},
      {"007", 7},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  // Each case goes under its own key, k0, k1, …, in section N. The default of -1 shows whether the
  // value was read: an empty value reads as 0, not -1. Only an optional sign and leading decimal
  // digits count, so "0x10" and "- 3" read 0. Out-of-range values clamp to INT_MAX or INT_MIN.
  std::string ini = "[N]\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    ini += "k" + std::to_string(i) + "=" + cases[i].m_Value + "\n";
  }
  WriteIni(ini);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(platform::GetProfileInt(m_Ini, "N", "k" + std::to_string(i), -1), cases[i].m_Expected)
        << "value \"" << cases[i].m_Value << "\"";
  }
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "N", "missing", 55), 55);
}

TEST_F(ProfileTest, WriteChangesOnlyItsLineAndKeepsTheRestByteForByte) {
  const std::string before =
      "; Zarn settings\r\n"
      "[System]\r\n"
      "Port=21\r\n"
      "Name  =  Old Name   \r\n"
      "junk line without equals\r\n"
      "\r\n"
      "[Log]\n"
      "Name=log name\n"
      "LK_WARNINGS =0\n"
      "[system]\r\n"
      "Name=second occurrence\r\n"
      "last=line without end";
  WriteIni(before);
  // Section and key are matched ignoring case, and the key keeps its two trailing blanks. Only the
  // first [System] changes; the later [system] keeps "Name=second occurrence".
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "SYSTEM", "name  ", "New Name"));
  std::string expected = before;
  // The 20 characters "Name  =  Old Name   " become "Name  =New Name". The file's spelling of the
  // key stays, the value follows '=' directly, and the CR LF line end stays.
  expected.replace(expected.find("Name  =  Old Name   "), 20, "Name  =New Name");
  EXPECT_EQ(ReadIni(), expected);
  EXPECT_EQ(platform::GetProfileString(m_Ini, "System", "Name  ", ""), "New Name");
  EXPECT_EQ(platform::GetProfileString(m_Ini, "Log", "Name", ""), "log name");
}

TEST_F(ProfileTest, WriteAppendsANewKeyAtTheEndOfItsSection) {
  WriteIni("[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "a", "z", "3"));
  // The new key goes after the last key of [A], ahead of the blank line and comment before [B],
  // with the file's CR LF line end.
  EXPECT_EQ(ReadIni(), "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\n");
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "B", "LK_WARNINGS ", "1"));
  // In the last section the key goes at the end of the file, and its trailing blank is kept.
  EXPECT_EQ(ReadIni(), "[A]\r\nx=1\r\nz=3\r\n\r\n; about B\r\n[B]\r\ny=2\r\nLK_WARNINGS =1\r\n");
}

TEST_F(ProfileTest, WriteIntoAMissingSectionOrFileAppendsTheSection) {
  WriteIni("[A]\nx=1");  // no line end on the last line
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "New", "k", "v"));
  // The missing line end of "x=1" is added before the new section, and the new lines end in LF as
  // the file's lines do.
  EXPECT_EQ(ReadIni(), "[A]\nx=1\n[New]\nk=v\n");
  fs::remove(m_Ini);
  // A write through the C: path creates the missing file. The read below finds it through a path
  // and names of different case.
  ASSERT_TRUE(platform::WriteProfileString("C:\\VezOvazor.ini", "S", "k", "v"));
  EXPECT_EQ(ReadIni(), "[S]\nk=v\n");
  EXPECT_EQ(platform::GetProfileString("c:\\VEZOVAZOR.INI", "s", "K", ""), "v");
}

// A file whose last line ends in a lone CR (a CR LF file that lost its final LF): a write appending
// behind that line must not change what the line reads as.
TEST_F(ProfileTest, ALastLineEndingInACarriageReturnReadsTheSameAfterAWrite) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"[A]\nx=1\ny=path\r", "[A]\nx=1\ny=path\r\n[New]\nk=v\n"},
      {"[A]\r\nx=1\r\ny=path\r", "[A]\r\nx=1\r\ny=path\r\n[New]\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    WriteIni(c.before);
    // The lone CR that ends the file is not part of the value.
    EXPECT_EQ(platform::GetProfileString(m_Ini, "A", "y", ""), "path") << c.before;
    ASSERT_TRUE(platform::WriteProfileString(m_Ini, "New", "k", "v"));
    EXPECT_EQ(platform::GetProfileString(m_Ini, "A", "y", ""), "path") << c.before;
    // The line ending in the lone CR gets an LF, so it reads the same. New lines end in LF in the
    // first case and CR LF in the second, and the lone CR after "x=1" in the second is left as it
    // was.
    EXPECT_EQ(ReadIni(), c.after);
  }
}

TEST_F(ProfileTest, WriteRefusesNamesThatWouldNotReadBack) {
  WriteIni("[S]\nk=v\n");
  // A key with '=', an empty key, or a section with ']' could not be found again, so each of these
  // writes fails.
  EXPECT_FALSE(platform::WriteProfileString(m_Ini, "S", "a=b", "v"));
  EXPECT_FALSE(platform::WriteProfileString(m_Ini, "S", "", "v"));
  EXPECT_FALSE(platform::WriteProfileString(m_Ini, "S]x", "k", "v"));
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "S", "k", "one\r\n[Evil]\r\nx=1"));
  // The value is cut at its first line break, so the text after it cannot add a section.
  EXPECT_EQ(ReadIni(), "[S]\nk=one\n");
}

TEST_F(ProfileTest, BatchWriteEqualsOneByOneWritesAndIsAllOrNothing) {
  const std::string before = "; notes\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  WriteIni(before);
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "a", "x", "10"));
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "a", "z", "3"));
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "a", "w", "two\r\nlines"));
  const std::string oneByOne = ReadIni();
  WriteIni(before);
  // The batch must give exactly what the three single writes gave, including the value cut at its
  // line break.
  ASSERT_TRUE(platform::WriteProfileStrings(m_Ini, "a", {{"x", "10"}, {"z", "3"}, {"w", "two\r\nlines"}}));
  EXPECT_EQ(ReadIni(), oneByOne);
  // One refused key fails the whole batch, so its valid first entry ("x" to 99) is not written
  // either.
  EXPECT_FALSE(platform::WriteProfileStrings(m_Ini, "A", {{"x", "99"}, {"bad=key", "1"}}));
  EXPECT_EQ(ReadIni(), oneByOne) << "a refused batch writes nothing";

  // Keys and a section that the batch itself adds are found by its later entries.
  ASSERT_TRUE(platform::WriteProfileStrings(m_Ini, "New", {{"k", "1"}, {"k", "2"}, {"j", "3"}}));
  // The second "k" overwrites the line the first one added, so [New] holds k=2 then j=3, with the
  // file's CR LF ends.
  EXPECT_EQ(ReadIni(), oneByOne + "[New]\r\nk=2\r\nj=3\r\n");
}

TEST_F(ProfileTest, DeleteRemovesEveryLineOfTheKey) {
  WriteIni("[S]\nk=1\nother=2\n[s]\nK=3\n");
  ASSERT_TRUE(platform::DeleteProfileKey(m_Ini, "S", "k"));
  // Both lines go, "k" under [S] and "K" under [s], because sections and keys match ignoring case.
  // The emptied [s] header stays.
  EXPECT_EQ(ReadIni(), "[S]\nother=2\n[s]\n");
  // Deleting an absent key, or from an absent file, succeeds, and the absent file is not created.
  EXPECT_TRUE(platform::DeleteProfileKey(m_Ini, "S", "never"));
  EXPECT_TRUE(platform::DeleteProfileKey(m_Root + "/none.ini", "S", "k"));
  EXPECT_FALSE(fs::exists(m_Root + "/none.ini"));
}

TEST_F(ProfileTest, AChangeMadeByAnotherWriterIsSeen) {
  WriteIni("[S]\nk=1\n");
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "S", "k", 0), 1);
  WriteIni("[S]\nk=2\n");  // same size, in place, within the same clock tick
  // The second read must give the new value even though the size is the same and the file's time
  // may not have moved.
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "S", "k", 0), 2);
  ASSERT_TRUE(platform::WriteProfileString(m_Ini, "S", "k", "3"));
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "S", "k", 0), 3);
  WriteIni("[S]\nk=4\n");
  // After the functions' own write, an outside write is still seen by the next read.
  EXPECT_EQ(platform::GetProfileInt(m_Ini, "S", "k", 0), 4);
}

}  // namespace
