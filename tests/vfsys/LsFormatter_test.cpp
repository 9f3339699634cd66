/*
 * Tests CLsFormatter on its own, with no folders involved. FormatDate is checked on hand-made tm
 * values with the current year fixed at 2024. Whole directories are built as chains of LsEntry
 * records in a CBlockArena, linked through m_Next and, for "R", m_Children. Format applies ls
 * option letters over the defaults, formats the chain under an empty directory name and takes the
 * resulting text, so each test controls every field the formatter reads.
 */
#include "vfsys/LsFormatter.h"

#include <gtest/gtest.h>

#include <string>

#include "vfsys/BlockArena.h"
#include "vfsys/LsEntry.h"

namespace {

// Leaves tm_isdst and the weekday fields at zero; FormatDate gets the struct as it is, with no
// mktime call to normalize it.
std::tm Date(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// With the current year fixed at 2024, a 2024 date shows its time and an older one its year. A
// later year, a year before 1970 and a missing time all show 1990, and out-of-range month, day and
// clock fields fall back to Jan, 1 and 00:00.
TEST(CLsFormatter, DateShowsTimeThisYearYearOtherwiseAndReplacesBadFields) {
  struct SCase {
    std::tm m_Local;
    bool m_HasTime;
    const char* m_Expected;
  } cases[] = {
      {Date(2024, 3, 5, 14, 7), true, "Mar  5 14:07"},
      {Date(2019, 12, 31, 23, 59), true, "Dec 31  2019"},
      {Date(2030, 7, 4, 8, 0), true, "Jul  4  1990"},   // later than this year
      {Date(1969, 12, 31, 23, 0), true, "Dec 31  1990"},  // before 1970
      {Date(2024, 13, 0, 24, 60), true, "Jan  1 00:00"},  // month 13, day 0, 24:60
      {Date(2024, 1, 1, 0, 0), false, "Jan  1  1990"},    // no time at all
  };
  for (const SCase& c : cases)
    EXPECT_EQ(CLsFormatter::FormatDate(c.m_HasTime ? &c.m_Local : nullptr, 2024), c.m_Expected) << c.m_Expected;
}


// One directory of hand-made entries, formatted with the given letters.
class LsFormatterTest : public ::testing::Test {
 protected:
  // Entries live in the arena and are appended through m_Tail, so the chain keeps insertion order.
  // Resetting m_First and m_Tail starts a new directory without freeing anything, since the arena
  // owns every entry until it is destroyed. A tm_isdst of -1 lets mktime choose daylight time, so
  // every entry reads back as 10:30 local.
  LsEntry* Add(const char* name, uint32_t attributes, uint64_t size, const char* linkTarget = nullptr) {
    LsEntry* e = m_Arena.New<LsEntry>();
    e->m_Name = m_Arena.CopyString(name);
    e->m_Find.m_Attributes = attributes;
    e->m_Find.m_Size = size;
    std::tm local = Date(2019, 6, 15, 10, 30);
    local.tm_isdst = -1;
    e->m_Find.m_ModifyTime = std::mktime(&local);
    e->m_HasTime = true;
    if (linkTarget) e->m_LinkTarget = m_Arena.CopyString(linkTarget);
    *m_Tail = e;
    m_Tail = &e->m_Next;
    return e;
  }
  // Letters are applied over the defaults for the chosen link style. The year is fixed at 2024 so
  // the 2019 entries show a year rather than a time.
  std::string Format(const char* letters, bool linksAsFiles = false, const std::string& lineEnd = "\n") {
    SLsOptions options = SLsOptions::Defaults(linksAsFiles);
    options.Apply(letters);
    CLsFormatter out(options, lineEnd, 0, 2024);
    out.FormatDirectory("", m_First);
    return out.Take();
  }

  CBlockArena m_Arena;
  LsEntry* m_First = nullptr;
  LsEntry** m_Tail = &m_First;
};

// A link shows as "l" with "-> target" unless links are shown as files, where it becomes a plain
// "d" entry. "F" puts "@" on any link, after the target when one is shown. The block counts match
// size / 512 truncated: 5368709120 gives 10485760 and 1023 gives 1.
TEST_F(LsFormatterTest, LongLinesByEntryKind) {
  struct SCase {
    const char* m_Name;
    uint32_t m_Attributes;
    uint64_t m_Size;
    const char* m_Target;
    const char* m_Letters;
    bool m_LinksAsFiles;
    const char* m_Expected;
  } cases[] = {
      {"readme.txt", FILE_ATTRIBUTE_NORMAL, 1234, nullptr, "l", false,
       "-rwxrwxrwx  1 ftp      ftp          1234 Jun 15  2019 readme.txt"},
      {"pub", FILE_ATTRIBUTE_DIRECTORY, 0, nullptr, "l", false,
       "drwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 pub"},
      {"huge.iso", FILE_ATTRIBUTE_NORMAL, 5368709120ULL, nullptr, "l", false,
       "-rwxrwxrwx  1 ftp      ftp      5368709120 Jun 15  2019 huge.iso"},
      {"data", FILE_ATTRIBUTE_DIRECTORY, 0, "D:\\data", "l", false,
       "lrwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 data -> D:\\data"},
      {"data", FILE_ATTRIBUTE_DIRECTORY, 0, "D:\\data", "l", true,
       "drwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 data"},
      {"data", FILE_ATTRIBUTE_DIRECTORY, 0, "D:\\data", "lF", true,
       "drwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 data@"},
      {"data", FILE_ATTRIBUTE_DIRECTORY, 0, "D:\\data", "lF", false,
       "lrwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 data -> D:\\data@"},
      {"pub", FILE_ATTRIBUTE_DIRECTORY, 0, nullptr, "lF", false,
       "drwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 pub/"},
      {"big.bin", FILE_ATTRIBUTE_NORMAL, 5368709120ULL, nullptr, "ls", false,
       "10485760 -rwxrwxrwx  1 ftp      ftp      5368709120 Jun 15  2019 big.bin"},
      {"big.bin", FILE_ATTRIBUTE_NORMAL, 1023, nullptr, "1s", false, "1 big.bin"},
  };
  for (const SCase& c : cases) {
    // Each case formats a one-entry directory of its own.
    m_First = nullptr;
    m_Tail = &m_First;
    Add(c.m_Name, c.m_Attributes, c.m_Size, c.m_Target);
    std::string text = Format(c.m_Letters, c.m_LinksAsFiles);
    // A total line is expected whenever the letters hold "l". That only holds for this table: "l1"
    // in a later test drops both the long format and the total.
    std::string total = std::string(c.m_Letters).find('l') != std::string::npos ? "total 123\n" : "";
    EXPECT_EQ(text, total + c.m_Expected + "\n") << c.m_Letters << " " << c.m_Name;
  }
}

// Four 20-character columns in 79: a name pads to the next multiple of 20, the fourth column to
// 79, and a name of exactly 20 characters still gets a separating run of blanks.
TEST_F(LsFormatterTest, ColumnsPadToTwentyAndBreakAt79) {
  // Traced: "one" and "two" each pad 17 blanks to the next multiple of 20, "three" pads 15 to
  // reach 60, "four" pads 15 to stop at 79, and "five" starts a new line padded to 20.
  for (const char* name : {"one", "two", "three", "four", "five"}) Add(name, FILE_ATTRIBUTE_NORMAL, 1);
  EXPECT_EQ(Format("C"), "one" + std::string(17, ' ') + "two" + std::string(17, ' ') + "three" +
                             std::string(15, ' ') + "four" + std::string(15, ' ') + "\n" + "five" +
                             std::string(16, ' ') + "\n");

  m_First = nullptr;
  m_Tail = &m_First;
  // Twenty characters end exactly on a column edge, so the name is followed by a whole 20 blanks.
  // The "/" that "F" adds to "dir" counts inside its own 20-character column.
  Add("abcdefghijklmnopqrst", FILE_ATTRIBUTE_NORMAL, 1);
  Add("dir", FILE_ATTRIBUTE_DIRECTORY, 0);
  EXPECT_EQ(Format("CF", false, "\r\n"),
            "abcdefghijklmnopqrst" + std::string(20, ' ') + "dir/" + std::string(16, ' ') + "\r\n");
}

// Without "l" there is no total line, and "l1" shows that a "1" after "l" gives plain names.
TEST_F(LsFormatterTest, OneNamePerLineAndTotalOnlyWithLongFormat) {
  Add("a.txt", FILE_ATTRIBUTE_NORMAL, 1);
  Add("sub", FILE_ATTRIBUTE_DIRECTORY, 0);
  EXPECT_EQ(Format(""), "a.txt\nsub\n");
  EXPECT_EQ(Format("F", false, "\r\n"), "a.txt\r\nsub/\r\n");
  EXPECT_EQ(Format("l1"), "a.txt\nsub\n");
}

// A name on the disk may hold any byte but "/": a line feed in it must not start a forged line.
TEST_F(LsFormatterTest, ControlBytesShowAsQuestionMarksInNamesTargetsAndHeaders) {
  LsEntry* link = Add("li\x1bnk", FILE_ATTRIBUTE_NORMAL, 0, "D:\\tar\rget");
  // The link is added first, then the chain restarts. That makes the directory the only top-level
  // entry and the link its child, which "R" lists under the directory's header.
  m_First = nullptr;
  m_Tail = &m_First;
  Add("sub\ndir", FILE_ATTRIBUTE_DIRECTORY, 0)->m_Children = link;
  EXPECT_EQ(Format("lR"),
            "total 123\ndrwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 sub?dir\n"
            "\nsub?dir:\ntotal 123\nlrwxrwxrwx  1 ftp      ftp             0 Jun 15  2019 li?nk -> D:\\tar?get\n");
  EXPECT_EQ(Format("C"), "sub?dir" + std::string(13, ' ') + "\n");
}

}  // namespace
