/*
 * Tests of CLog: the stamp before each line, which categories reach the file, the pending text
 * that Flush appends and the view keeps, dated file names, the transfer line in its fixed fields,
 * and the separate transfer and data record files.
 */
#include "host/Log.h"

#include <sstream>
#include <vector>

#include "TempFolder.h"
#include "platform/Clock.h"

namespace {

using LogTest = CTempFolderTest;

// A fixed time for the formatting tests: tm_mon counts from 0, so 2 prints as month 03, and
// tm_wday 5 gives the weekday Fri seen in the transfer line.
std::tm SampleTime() {
  std::tm t{};
  t.tm_year = 2000 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_wday = 5;
  return t;
}

// Whatever bits are set, the letters come out in the order S D E F L C W, then year, month, day
// and the time to the minute; seconds are not shown.
TEST(LogStamp, LettersComeInTheFixedOrder) {
  struct {
    unsigned m_Categories;
    const char* m_Expected;
  } cases[] = {
      {LC_DEBUG, "[D 2000 03 03 14:05] text"},
      {LC_FILE | LC_WARNING, "[FW 2000 03 03 14:05] text"},
      {LC_WARNING | LC_FILE | LC_SYSTEM, "[SFW 2000 03 03 14:05] text"},
      {LC_WARNING | LC_SECURITY | LC_LOGIN | LC_FILE | LC_ERROR | LC_DEBUG | LC_SYSTEM,
       "[SDEFLCW 2000 03 03 14:05] text"},
  };
  for (const auto& c : cases) EXPECT_EQ(CLog::StampLine(c.m_Categories, "text", SampleTime()), c.m_Expected);
}

// A line is dropped only when none of its categories is enabled: LC_SYSTEM has no switch, so an
// error-plus-system line is still written, stamped with both letters.
TEST_F(LogTest, SystemLinesAreWrittenWithEveryFlagOff) {
  SLogSettings settings;
  settings.m_Errors = settings.m_InOut = settings.m_Security = settings.m_FileAccess = false;
  CLog log(settings);
  log.Log(LC_ERROR, "an error");
  log.Log(LC_LOGIN | LC_FILE, "a login");
  log.Log(LC_SYSTEM, "system line");
  log.Log(LC_ERROR | LC_SYSTEM, "shared line");
  log.Flush();
  std::string text = ReadText("LogFile.log");
  EXPECT_EQ(text.find("an error"), std::string::npos);
  EXPECT_EQ(text.find("a login"), std::string::npos);
  EXPECT_NE(text.find("] system line\n"), std::string::npos);
  EXPECT_NE(text.find("[SE "), std::string::npos) << "a line with an enabled category carries all its letters";
}

// A second Flush with nothing pending must not write the earlier text again, so two Log calls give
// exactly two lines, in order.
TEST_F(LogTest, FlushAppendsAndEmptiesThePendingText) {
  CLog log(SLogSettings{});
  log.Log(LC_ERROR, "first");
  log.Flush();
  log.Flush();  // nothing pending: no second copy
  log.Log(LC_ERROR, "second");
  log.Flush();
  std::string text = ReadText("LogFile.log");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_LT(text.find("first"), text.find("second"));
}

// A folder stands where the file should be, so every append fails; each failing Flush adds one
// error line to the view, which then holds the two logged lines plus two errors.
TEST_F(LogTest, UnopenableLogFileGivesOneErrorLinePerFlushInTheViewOnly) {
  std::filesystem::create_directory("blocked");  // a folder where the file should be
  SLogSettings settings;
  settings.m_LogFile = "blocked";
  settings.m_ViewLines = 10;
  CLog log(settings);
  log.Log(LC_ERROR, "one");
  log.Flush();
  log.Log(LC_ERROR, "two");
  log.Flush();
  std::deque<std::string> view = log.ViewLines();
  int errors = 0;
  for (const std::string& line : view)
    if (line.find("Unable to open logfile for append.") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(view.size(), 4u);
}

TEST_F(LogTest, ViewKeepsTheConfiguredNumberOfLines) {
  SLogSettings settings;
  settings.m_ViewLines = 3;
  CLog log(settings);
  for (int i = 0; i < 5; ++i) log.Logf(LC_ERROR, "line %d", i);
  log.Flush();
  std::deque<std::string> view = log.ViewLines();
  ASSERT_EQ(view.size(), 3u);
  EXPECT_NE(view.front().find("line 2"), std::string::npos);
}

// The name is a strftime-style pattern with backslash separators, and the log creates the missing
// folders; the test turns backslashes into slashes to read the file on the host.
TEST_F(LogTest, DatePatternCreatesItsFolderAndRollsOver) {
  SLogSettings settings;
  settings.m_LogFile = "logs\\%Y\\%m%d.log";
  CLog log(settings);
  log.Log(LC_ERROR, "dated");
  log.Flush();
  std::string today = CLog::ExpandName(settings.m_LogFile, std::time(nullptr));
  std::replace(today.begin(), today.end(), '\\', '/');
  EXPECT_NE(ReadText(today).find("dated"), std::string::npos) << today;

  std::time_t now = std::time(nullptr);
  // A day later the %d part differs, so the expanded name changes and the log moves to a new file.
  EXPECT_NE(CLog::ExpandName(settings.m_LogFile, now), CLog::ExpandName(settings.m_LogFile, now + 86400));
  EXPECT_EQ(CLog::ExpandName(std::string(130, 'x'), now), "") << "longer than 127 characters";
}

// A plain file named logs blocks the logs\sub folder; the open failure shows up in the view and
// the file's content is left as it was.
TEST_F(LogTest, FileWhereAFolderShouldBeStopsFolderCreation) {
  WriteText("logs", "a file");
  SLogSettings settings;
  settings.m_LogFile = "logs\\sub\\x.log";
  CLog log(settings);
  log.Log(LC_ERROR, "x");
  log.Flush();
  EXPECT_NE(log.ViewLines().back().find("Unable to open logfile for append."), std::string::npos);
  EXPECT_EQ(ReadText("logs"), "a file");
}

// The fields are the date as five words (weekday, month, day padded to two, time, year), seconds,
// host, bytes, path, b or a, _, o or i, a or r, the user name with outer blanks trimmed, ftp, 0
// and *: 17 words.
TEST(LogTransfer, LineHasEveryFieldInOrder) {
  STransferRecord record;
  record.m_Seconds = 3;
  record.m_RemoteHost = "127.0.0.1";
  record.m_Bytes = 2048;
  record.m_Path = "C:\\ftp\\pub\\a.bin";
  record.m_Binary = true;
  record.m_Outgoing = true;
  record.m_Anonymous = true;
  record.m_UserName = "  guest@example.com \t";
  std::tm when = SampleTime();
  when.tm_mday = 3;
  std::string line = CLog::TransferLine(record, when);
  EXPECT_EQ(line,
            "Fri Mar  3 14:05:09 2000 3 127.0.0.1 2048 C:\\ftp\\pub\\a.bin b _ o a guest@example.com ftp 0 *\n");

  record.m_Binary = false;
  record.m_Outgoing = false;
  record.m_Anonymous = false;
  record.m_UserName = "bob";
  record.m_Bytes = 5000000000LL;
  when.tm_mday = 13;
  // Day 13 needs no padding, so the count stays 17 and f[2] is the day; the binary, direction and
  // anonymous flags now give a, i and r.
  std::istringstream fields(CLog::TransferLine(record, when));
  std::vector<std::string> f;
  for (std::string word; fields >> word;) f.push_back(word);
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[2], "13");
  EXPECT_EQ(f[7], "5000000000") << "sizes are 64-bit";
  EXPECT_EQ(f[9], "a");
  EXPECT_EQ(f[11], "i");
  EXPECT_EQ(f[12], "r");
  EXPECT_EQ(f[13], "bob");
}

// Blanks inside host, path and user become _, tab and newline in the path become ?, and outer
// blanks of the user are trimmed, so splitting on whitespace always finds 17 fields.
TEST(LogTransfer, FieldsNeverShift) {
  STransferRecord record;
  record.m_RemoteHost = "host name";
  record.m_Path = "C:\\ftp\\my file\tname\n.txt";
  record.m_Anonymous = true;
  record.m_UserName = " me and you@example.org ";
  std::istringstream fields(CLog::TransferLine(record, SampleTime()));
  std::vector<std::string> f;
  for (std::string word; fields >> word;) f.push_back(word);
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[6], "host_name");
  EXPECT_EQ(f[8], "C:\\ftp\\my_file?name?.txt");
  EXPECT_EQ(f[13], "me_and_you@example.org");

  record.m_UserName = "  ";  // a login without a password gives no address at all
  fields = std::istringstream(CLog::TransferLine(record, SampleTime()));
  f.clear();
  for (std::string word; fields >> word;) f.push_back(word);
  ASSERT_EQ(f.size(), 17u);
  EXPECT_EQ(f[13], "_");
}

// Each control byte (newline, CR, escape, DEL) becomes ?, while tab is kept, so one Log call
// writes exactly one line.
TEST_F(LogTest, ControlBytesInATextCannotStartALine) {
  CLog log(SLogSettings{});
  log.Log(LC_ERROR, "name 'a\nb\r\x1b[2J\x7f' refused\tfor a reason");
  log.Flush();
  std::string text = ReadText("LogFile.log");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  EXPECT_NE(text.find("] name 'a?b??[2J?' refused\tfor a reason\n"), std::string::npos) << text;
}

// With no transfer log name nothing is created; with a name set, each record appends one line, and
// the xfer folder is created for it.
TEST_F(LogTest, TransferLogIsOffWhenUnsetAndAppendsWhenSet) {
  STransferRecord record;
  record.m_UserName = "bob";
  CLog off(SLogSettings{});
  off.TransferRecord(record);
  EXPECT_FALSE(std::filesystem::exists("xferlog"));

  SLogSettings settings;
  settings.m_TransferLogFile = "xfer\\xferlog";
  CLog on(settings);
  on.TransferRecord(record);
  on.TransferRecord(record);
  std::string text = ReadText("xfer/xferlog");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

// Only the data debug file is set, so only data recording is on: the old content is replaced, each
// record is "[direction length]" then the raw bytes with NULs, and control records are dropped.
// 6+5 and 6+4 bytes give 21.
TEST_F(LogTest, DataRecordsAreWrittenWithoutTheControlFile) {
  WriteText("data.dbg", "old content");
  SLogSettings settings;
  settings.m_DataDebugFile = "data.dbg";
  CLog log(settings);
  EXPECT_FALSE(log.IsRecordingCtrl());
  ASSERT_TRUE(log.IsRecordingData());
  log.DataRecord(">>", "hello", 5);
  log.DataRecord("<<", "\r\n\0x", 4);
  log.CtrlRecord(">>", "ignored", 7);
  EXPECT_EQ(ReadText("data.dbg"), std::string("[>> 5]hello[<< 4]\r\n\0x", 21));
}

// A text at the limit comes back unchanged; a longer one comes back with its first character
// turned into *.
TEST(LogText, SocketErrorsAndShortening) {
  EXPECT_EQ(ShortenTail("abcdef", 6), "abcdef");
  EXPECT_EQ(ShortenTail("abcdefgh", 6), "*bcdefgh");
}

// The socket error's name and text follow the message after ": "; a code with no known name reads
// as UNKNOWN ERROR with the number.
TEST_F(LogTest, SocketErrorLineAppendsTheErrorText) {
  SLogSettings settings;
  CLog log(settings);
  log.LogSocketError(LC_ERROR, "GoOnline(): Create(21) failed.", 10048);
  log.LogSocketError(LC_ERROR, "x", 12345);
  log.Flush();
  std::string text = ReadText("LogFile.log");
  EXPECT_NE(text.find("GoOnline(): Create(21) failed.: WSAEADDRINUSE   An attempt has been made to listen on "
                      "an address in use.\n"),
            std::string::npos);
  EXPECT_NE(text.find("x: UNKNOWN ERROR (12345)\n"), std::string::npos);
}

// Flush from a thread other than the one set as main writes nothing and keeps the text pending;
// once this thread is main, Flush writes it.
TEST_F(LogTest, OnlyTheMainThreadFlushes) {
  CLog log(SLogSettings{});
  log.SetMainThread(platform::CurrentThreadId() + 1000);
  log.Log(LC_ERROR, "waiting");
  log.Flush();
  EXPECT_FALSE(std::filesystem::exists("LogFile.log"));
  log.SetMainThread(platform::CurrentThreadId());
  log.Flush();
  EXPECT_NE(ReadText("LogFile.log").find("waiting"), std::string::npos);
}

}  // namespace
