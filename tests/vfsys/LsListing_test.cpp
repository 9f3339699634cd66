/*
 * Tests CLsListing end to end over real folders. Each List call builds an LsRequest for the test
 * account, fills its settings from the current options and reads an account view. It then builds
 * the text for the current year, on the test thread. Fixtures create files with chosen sizes and
 * local modification times, and tests change Options() between calls to switch the link style and
 * the path style. Lines are mostly compared sorted, because entry order is not what these tests
 * check.
 */
#include "vfsys/LsListing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "VfsysTestSupport.h"
#include "vfsys/LsAccountView.h"
#include "vfsys/LsFormatter.h"

// The result is stored as the content of a ".lnk" file, and its length is the size that file shows
// in the listing.
std::string MakeTestShellLink(const std::string& target, uint32_t targetAttributes);

namespace {

// A tm_isdst of -1 makes mktime decide daylight time, so the stored time formats back to the given
// local hour and minute.
int64_t LocalDate(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Listings built on the test's own thread, exactly as a worker builds them.
class LsListingTest : public ::testing::Test {
 protected:
  // Settings are read from Options() at each call, so a change to the options takes effect on the
  // next List. m_Year is this year, which makes a file dated this year show its time.
  std::string List(const std::string& requestText, bool ascii = false, const std::string& clientDirectory = "") {
    LsRequest request(7, requestText, m_Account.User(), ascii);
    request.m_ClientDirectory = clientDirectory;
    request.m_Settings = SLsSettings::From(Options());
    SLsAccountView view = SLsAccountView::Read(m_Account.User());
    return CLsListing(request, view).Build(m_Year);
  }
  std::vector<std::string> Lines(const std::string& requestText) { return SplitLines(List(requestText)); }

  COptionsGuard m_Options;
  CVfsLogCapture m_Log;
  CDriveFolder m_Dir;
  CListerAccount m_Account;
  int m_Year = CLsFormatter::CurrentYear();
};

// A folder whose entries cover this year, an older year, a later year and a size over 4 GiB.
class LsPubTest : public LsListingTest {
 protected:
  // future.dat is dated m_Year + 3, so it stays later than the current year whenever the test
  // runs.
  void SetUp() override {
    m_Dir.MakeFile("pub/this.txt", 1234, LocalDate(m_Year, 6, 15, 10, 30));
    m_Dir.MakeFile("pub/old.txt", 42, LocalDate(2019, 2, 3, 4, 5));
    m_Dir.MakeFile("pub/future.dat", 7, LocalDate(m_Year + 3, 7, 4, 8, 0));
    m_Dir.MakeFile("pub/huge.iso", 5368709120ULL, LocalDate(2019, 12, 31, 23, 59));
    m_Dir.MakeDir("pub/sub");
    m_Dir.SetTime("pub/sub", LocalDate(2020, 1, 9, 9, 9));
  }
};

// The first line is the total; the remaining lines are compared sorted.
TEST_F(LsPubTest, LongFormatWithDatesSizesAndTotal) {
  std::vector<std::string> lines = Lines("-l D:\\pub");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "total 123");
  lines.erase(lines.begin());
  EXPECT_EQ(Sorted(lines), Sorted({
                               "-rwxrwxrwx  1 ftp      ftp          1234 Jun 15 10:30 this.txt",
                               "-rwxrwxrwx  1 ftp      ftp            42 Feb  3  2019 old.txt",
                               "-rwxrwxrwx  1 ftp      ftp             7 Jul  4  1990 future.dat",
                               "-rwxrwxrwx  1 ftp      ftp      5368709120 Dec 31  2019 huge.iso",
                               "drwxrwxrwx  1 ftp      ftp             0 Jan  9  2020 sub",
                           }));
}

// "*", "*.*", no pattern at all, and unknown letters all give the same listing.
TEST_F(LsPubTest, PatternsNamedEntriesAndUnknownLetters) {
  std::string all = List("-l D:\\pub\\*");
  EXPECT_EQ(List("-l D:\\pub\\*.*"), all);
  EXPECT_EQ(List("-l D:\\pub"), all);
  EXPECT_EQ(List("-lzQ D:\\pub"), all);

  EXPECT_EQ(Sorted(Lines("- D:\\pub\\*.txt")), Sorted({"old.txt", "this.txt"}));
  // One named entry: that entry alone, without a total line; with a wildcard the total stays.
  EXPECT_EQ(List("-lS D:\\pub\\old.txt"), "-rwxrwxrwx  1 ftp      ftp            42 Feb  3  2019 old.txt\n");
  EXPECT_EQ(List("-l D:\\pub\\o?d.txt"),
            "total 123\n-rwxrwxrwx  1 ftp      ftp            42 Feb  3  2019 old.txt\n");
  // "-d" shows the directory itself, not its contents.
  EXPECT_EQ(List("-ld D:\\pub\\sub"), "drwxrwxrwx  1 ftp      ftp             0 Jan  9  2020 sub\n");
  // A pattern that matches nothing still gives the total line.
  EXPECT_EQ(List("-l D:\\pub\\nothing*"), "total 123\n");
}

// ASCII ends every line with "\r\n", the first right after "total 123". Binary uses a bare "\n"
// and holds no "\r" anywhere.
TEST_F(LsPubTest, LineEndsFollowTheTransferType) {
  std::string ascii = List("-l D:\\pub", true);
  std::string binary = List("-l D:\\pub", false);
  EXPECT_EQ(SplitLines(ascii, "\r\n"), SplitLines(binary, "\n"));
  EXPECT_EQ(ascii.find("\r"), std::string("total 123").size());
  for (size_t pos = ascii.find('\n'); pos != std::string::npos; pos = ascii.find('\n', pos + 1))
    EXPECT_EQ(ascii[pos - 1], '\r') << pos;
  EXPECT_EQ(binary.find('\r'), std::string::npos);
}

// "I" adds a header naming the client directory and the server name, followed by a blank line.
// With "s", 42 bytes count 0 blocks and 5368709120 bytes count 10485760.
TEST_F(LsPubTest, IndexHeaderAndBlocks) {
  Options().m_ServerName = "Test Server";
  std::string text = List("-1IsS D:\\pub\\old.txt", true, "/pub");
  EXPECT_EQ(text, "ZARN-DOZI 1.67-04: Index of /pub at Test Server\r\n\r\n0 old.txt\r\n");
  EXPECT_EQ(List("-1sS D:\\pub\\huge.iso"), "10485760 huge.iso\n");
}

// "-A" still hides ".profile", and "-a" adds only "." and ".." beside the visible name.
TEST_F(LsListingTest, DotEntriesOnlyWithLetterAAndHiddenNamesNever) {
  m_Dir.MakeFile("dots/.profile");
  m_Dir.MakeFile("dots/visible");
  EXPECT_EQ(List("- D:\\dots"), "visible\n");
  EXPECT_EQ(List("-A D:\\dots"), "visible\n");
  EXPECT_EQ(Sorted(Lines("-a D:\\dots")), Sorted({".", "..", "visible"}));
}

// Recursion lists every sub-directory under its own header, but never descends through a link
// (a loop back up would never end) nor into a directory the account may not list.
TEST_F(LsListingTest, RecursionHeadersAndWhereItStops) {
  m_Dir.MakeFile("r/a.txt");
  m_Dir.MakeFile("r/sub/b.txt");
  m_Dir.MakeFile("r/sub/deeper/c.txt");
  m_Dir.MakeFile("r/secret/hidden.txt");
  m_Dir.Link(m_Dir.Host("r"), "r/loop");
  m_Account.AddPath("D:\\r\\secret", 0, 1, "");

  std::string text = List("-1R D:\\r");
  EXPECT_NE(text.find("\nsub:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nsub/deeper:\nc.txt\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret:"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden.txt"), std::string::npos) << text;
  EXPECT_EQ(text.find("loop:"), std::string::npos) << text;
  // The text up to the first blank line is the top directory's own listing. It still names
  // "secret" and "loop"; recursion only declines to descend into them.
  std::vector<std::string> top = SplitLines(text.substr(0, text.find("\n\n") + 1));
  EXPECT_EQ(Sorted(top), Sorted({"a.txt", "sub", "secret", "loop"}));

  // With path style 1 the nested header separates directories with "\\" instead of "/".
  Options().m_VisualFileSystemType = 1;
  EXPECT_NE(List("-1R D:\\r").find("\nsub\\deeper:\nc.txt\n"), std::string::npos);
  // "d" wins over "R": only the directory itself is listed.
  EXPECT_EQ(List("-1Rd D:\\r"), "r\n");
}

// Host links and ".lnk" shortcuts are links with targets; links whose target is missing or lies
// outside every drive are left out.
TEST_F(LsListingTest, ShortcutsAndHostLinksShowTheirTargets) {
  m_Dir.MakeFile("ln/target/f.txt", 5, LocalDate(2019, 5, 6, 7, 8));
  m_Dir.SetTime("ln/target", LocalDate(2019, 5, 6, 7, 8));
  m_Dir.Link("target", "ln/to_dir");
  m_Dir.Link(m_Dir.Host("ln/target/f.txt"), "ln/to_file");
  m_Dir.Link(m_Dir.Host("ln/missing"), "ln/dangling");
  m_Dir.Link("/", "ln/outside");
  std::string lnk = MakeTestShellLink("D:\\ln\\target", FILE_ATTRIBUTE_DIRECTORY);
  m_Dir.MakeFile("ln/short.lnk", 0, LocalDate(2019, 5, 6, 7, 8), lnk);
  // Targets no client path could name: their text would forge listing lines.
  m_Dir.MakeFile("ln/forged.lnk", 0, 0, MakeTestShellLink("D:\\ln\\t\r\n-rw x", 0));
  m_Dir.MakeFile("ln/nodrive.lnk", 0, 0, MakeTestShellLink("Q:\\x", 0));
  m_Dir.MakeFile("other/t\x01x/f.txt", 5, LocalDate(2019, 5, 6, 7, 8));
  m_Dir.Link("../other/t\x01x", "ln/to_forged");
  std::string lnkSize = std::to_string(lnk.size());
  // The drive table is set only after every file is made, mapping D to the folder root.
  CDriveTable::Instance().SetDrives({SDrive{'D', m_Dir.Host(), DRIVE_FIXED, ""}});

  // The dangling, outside, forged, no-drive and "to_forged" links are all absent from the expected
  // lines.
  Options().m_ShowLinksAsFiles = 0;
  std::vector<std::string> lines = Lines("-l D:\\ln");
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());
  // The size field is eight wide after "ftp" and six blanks, so a size of n digits is preceded by
  // 8 - n blanks; a three-digit size would get five.
  std::string pad(8 - lnkSize.size(), ' ');
  EXPECT_EQ(Sorted(lines), Sorted({
                               "drwxrwxrwx  1 ftp      ftp             0 May  6  2019 target",
                               "lrwxrwxrwx  1 ftp      ftp             0 May  6  2019 to_dir -> D:\\ln\\target",
                               "lrwxrwxrwx  1 ftp      ftp             5 May  6  2019 to_file -> D:\\ln\\target\\f.txt",
                               "lrwxrwxrwx  1 ftp      ftp      " + pad + lnkSize +
                                   " May  6  2019 short.lnk -> D:\\ln\\target",
                           }));

  // Shown as files: plain directories and files, no arrow; "F" still marks every link.
  Options().m_ShowLinksAsFiles = 1;
  // With links shown as files, "F" still marks each link with "@", and only the real directory
  // gets "/".
  EXPECT_EQ(Sorted(Lines("-F D:\\ln")), Sorted({"target/", "to_dir@", "to_file@", "short.lnk@"}));
  // The shortcut to a directory shows as "d" yet keeps the ".lnk" file's own size.
  std::string shortcut = List("-lS D:\\ln\\short.lnk");
  EXPECT_EQ(shortcut, "drwxrwxrwx  1 ftp      ftp      " + pad + lnkSize + " May  6  2019 short.lnk\n");
}

// Drive entries carry no time and so show Jan 1 1990. Path style 0 names them "C" and "D", and
// style 1 names them "C:\\" and "D:\\", to which "F" still appends "/".
TEST_F(LsListingTest, DriveListAtTheRootInBothPathStyles) {
  Options().m_VisualFileSystemType = 0;
  EXPECT_EQ(List("-l \\"), "total 123\n"
                           "drwxrwxrwx  1 ftp      ftp             0 Jan  1  1990 C\n"
                           "drwxrwxrwx  1 ftp      ftp             0 Jan  1  1990 D\n");
  EXPECT_EQ(List("- \\"), "C\nD\n");
  Options().m_VisualFileSystemType = 1;
  EXPECT_EQ(List("-l \\"), "total 123\n"
                           "drwxrwxrwx  1 ftp      ftp             0 Jan  1  1990 C:\\\n"
                           "drwxrwxrwx  1 ftp      ftp             0 Jan  1  1990 D:\\\n");
  EXPECT_EQ(List("-F \\"), "C:\\/\nD:\\/\n");
}

// The account's mapped directories appear in its home directory as links to their paths, only
// when they exist and only where the pattern asks for them.
TEST_F(LsListingTest, MappedDirectoriesAppearInTheHomeDirectory) {
  m_Dir.MakeFile("home.txt", 3, LocalDate(2019, 1, 2, 3, 4));
  m_Dir.MakeDir("store/music");
  m_Dir.SetTime("store/music", LocalDate(2018, 8, 9, 10, 11));
  m_Account.AddPath("D:\\store\\music", 0, 0, "music");
  m_Account.AddPath("D:\\store\\gone", 0, 0, "gone");
  Options().m_ShowLinksAsFiles = 0;

  // In path style 0 the alias links to "/D/store/music"; the "gone" alias has no folder and is
  // left out.
  std::vector<std::string> lines = Lines("-l D:\\");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "lrwxrwxrwx  1 ftp      ftp             0 Aug  9  2018 music -> /D/store/music"),
            lines.end())
      << List("-l D:\\");
  EXPECT_EQ(List("-l D:\\").find("gone"), std::string::npos);
  // A "*.txt" pattern keeps the "music" alias out as well.
  EXPECT_EQ(List("- D:\\*.txt"), "home.txt\n");
  EXPECT_EQ(List("- D:\\store"), "music\n");  // not the home: no aliases
  Options().m_VisualFileSystemType = 1;
  // Path style 1 shows the alias target in drive form.
  EXPECT_NE(List("-l D:\\").find(" music -> D:\\store\\music\n"), std::string::npos);
}

}  // namespace
