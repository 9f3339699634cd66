// Lines are stamped and queued under the lock by any thread; only the main thread touches files,
// once a second, so a slow disk never stalls a worker and another program may rotate the file.
#include "host/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "host/SocketErrorText.h"
#include "host/Text.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"

namespace {

std::atomic<CLog*> g_TheLog{nullptr};
// Log text kept while the file cannot be opened for want of descriptors.
constexpr size_t kMaxHeldText = 1024 * 1024;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Opens a log-type file by its (expanded) Windows-form name, creating missing folders first.
// The thread's last file error tells why it failed.
CLogFile OpenByPattern(const std::string& pattern, CLogFile::EOpen how) {
  platform::SetLastFsError(0);
  CLogFile file;
  std::string name = CLog::ExpandName(pattern, std::time(nullptr));
  if (name.empty()) return file;
  CLog::CreateFoldersFor(name);
  std::optional<std::string> host = CDriveTable::Instance().ToHostPath(name);
  if (host) file.Open(*host, how);
  return file;
}

}  // namespace

CLog::CLog(const SLogSettings& settings) : m_Settings(settings) {
  m_CtrlDebug = OpenDebugFile(m_Settings.m_CtrlDebugFile);
  m_DataDebug = OpenDebugFile(m_Settings.m_DataDebugFile);
}

CLog::~CLog() { Close(); }

unsigned CLog::EnabledMask() const {
  unsigned mask = LC_SYSTEM;
  if (m_Settings.m_Debug) mask |= LC_DEBUG;
  if (m_Settings.m_Errors) mask |= LC_ERROR;
  if (m_Settings.m_FileAccess) mask |= LC_FILE;
  if (m_Settings.m_InOut) mask |= LC_LOGIN;
  if (m_Settings.m_Security) mask |= LC_SECURITY;
  if (m_Settings.m_Warnings) mask |= LC_WARNING;
  return mask;
}

std::string CLog::StampLine(unsigned categories, const std::string& text, const std::tm& local) {
  static const struct {
    unsigned m_Bit;
    char m_Letter;
  } kLetters[] = {{LC_SYSTEM, 'S'}, {LC_DEBUG, 'D'},    {LC_ERROR, 'E'},  {LC_FILE, 'F'},
                  {LC_LOGIN, 'L'},  {LC_SECURITY, 'C'}, {LC_WARNING, 'W'}};
  std::string line = "[";
  for (const auto& letter : kLetters)
    if (categories & letter.m_Bit) line += letter.m_Letter;
  char stamp[64];
  snprintf(stamp, sizeof stamp, " %04d %02d %02d %02d:%02d] ", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min);
  line += stamp;
  line += text;
  return line;
}

void CLog::Log(unsigned categories, const std::string& text) {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  if ((categories & EnabledMask()) == 0) return;
  // Texts carry client input and names from the disk: a line feed in them would start a forged
  // line, an escape sequence would drive the operator's terminal.
  std::string line =
      StampLine(categories, EscapeControlBytes(text, true), platform::LocalTime(std::time(nullptr)));
  if ((categories & (LC_ERROR | LC_SECURITY | LC_WARNING)) && !m_Settings.m_EventSound.empty())
    platform::PlaySoundAsync(m_Settings.m_EventSound);
  m_Pending += line;
  m_Pending += '\n';
}

void CLog::Logf(unsigned categories, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  Log(categories, text);
}

void CLog::LogSocketError(unsigned categories, const std::string& text, int wsaError) {
  Log(categories, text + ": " + SocketErrorText(wsaError));
}

void CLog::Flush() {
  if (m_MainThread != 0 && platform::CurrentThreadId() != m_MainThread) return;
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  if (m_Pending.empty()) return;
  CLogFile file;
  if (!m_Settings.m_LogFile.empty()) {
    file = OpenByPattern(m_Settings.m_LogFile, CLogFile::Append);
    // Out of descriptors is a passing state, and the lines that tell of it are the ones the
    // operator needs: they wait for the next flush, up to a bound, instead of being lost.
    bool outOfDescriptors = platform::GetLastFsError() == ERROR_TOO_MANY_OPEN_FILES;
    if (!file.IsOpen() && outOfDescriptors && m_Pending.size() < kMaxHeldText) return;
    if (!file.IsOpen()) Log(LC_ERROR, "Unable to open logfile for append.");
  }
  // Every pending line ends in a line feed: one write puts them all in the file.
  if (file.IsOpen()) file.Write(m_Pending);
  size_t start = 0;
  while (start < m_Pending.size()) {
    size_t end = m_Pending.find('\n', start);
    if (end == std::string::npos) end = m_Pending.size();
    std::string line = m_Pending.substr(start, end - start);
    m_View.push_back(line);
    size_t keep = static_cast<size_t>(m_Settings.m_ViewLines > 0 ? m_Settings.m_ViewLines : 1);
    while (m_View.size() > keep) m_View.pop_front();
    if (m_Sink) m_Sink(line);
    start = end + 1;
  }
  file.Close();
  m_Pending.clear();
}

void CLog::Close() {
  Flush();
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  m_CtrlDebug.Close();
  m_DataDebug.Close();
}

std::deque<std::string> CLog::ViewLines() const {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  return m_View;
}

std::vector<std::string> CLog::FilePatterns() const {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  return {m_Settings.m_LogFile, m_Settings.m_CtrlDebugFile, m_Settings.m_DataDebugFile,
          m_Settings.m_TransferLogFile};
}

void CLog::AttachList(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  m_Sink = std::move(sink);
}

std::string CLog::ExpandName(const std::string& pattern, std::time_t when) {
  if (pattern.empty()) return {};
  std::tm local = platform::LocalTime(when);
  char buffer[128];
  size_t n = std::strftime(buffer, sizeof buffer, pattern.c_str(), &local);
  return std::string(buffer, n);
}

void CLog::CreateFoldersFor(const std::string& winPath) {
  for (size_t pos = winPath.find('\\'); pos != std::string::npos; pos = winPath.find('\\', pos + 1)) {
    std::string prefix = winPath.substr(0, pos);
    if (prefix.empty() || prefix == "." || prefix == ".." || (prefix.size() == 2 && prefix[1] == ':')) continue;
    uint32_t attributes = platform::GetFileAttributes(prefix);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      platform::CreateDirectory(prefix);
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return;  // a file stands where a folder should; the open will tell
    }
  }
}

CLogFile CLog::OpenDebugFile(const std::string& pattern) {
  if (pattern.empty()) return CLogFile();
  return OpenByPattern(pattern, CLogFile::CreateAnew);
}

void CLog::SetCtrlDebugFile(const std::string& pattern) {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  m_CtrlDebug.Close();
  m_Settings.m_CtrlDebugFile = pattern;
  m_CtrlDebug = OpenDebugFile(pattern);
}

void CLog::SetDataDebugFile(const std::string& pattern) {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  m_DataDebug.Close();
  m_Settings.m_DataDebugFile = pattern;
  m_DataDebug = OpenDebugFile(pattern);
}

void CLog::WriteRecord(CLogFile& file, const char* tag, const void* bytes, size_t count) {
  std::lock_guard<std::recursive_mutex> hold(m_Lock);
  if (!file.IsOpen()) return;
  // Header and bytes reach the file separately, as each is written: a record cut by a crash still
  // shows how many bytes it announced.
  file.Write(StringPrintf("[%s %d]", tag, static_cast<int>(count)));
  file.Write(bytes, count);
}

void CLog::CtrlRecord(const char* tag, const void* bytes, size_t count) { WriteRecord(m_CtrlDebug, tag, bytes, count); }

void CLog::DataRecord(const char* tag, const void* bytes, size_t count) { WriteRecord(m_DataDebug, tag, bytes, count); }

std::string CLog::TransferLine(const STransferRecord& record, const std::tm& local) {
  std::string user = TransferField(Trim(record.m_UserName));
  return StringPrintf("%s %s %2d %02d:%02d:%02d %04d %lld %s %lld %s %c %s %c %c %s %s %d %s\n",
                      kWeekdays[local.tm_wday % 7], kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, local.tm_year + 1900, static_cast<long long>(record.m_Seconds),
                      TransferField(record.m_RemoteHost).c_str(), static_cast<long long>(record.m_Bytes),
                      TransferField(record.m_Path).c_str(), record.m_Binary ? 'b' : 'a', "_",
                      record.m_Outgoing ? 'o' : 'i', record.m_Anonymous ? 'a' : 'r', user.c_str(), "ftp", 0, "*");
}

std::string CLog::TransferField(const std::string& text) {
  // Statistics scripts split transfer lines at white space: a blank in a file name or an e-mail
  // address, or an empty field, would shift every field after it.
  if (text.empty()) return "_";
  std::string field = EscapeControlBytes(text);
  for (char& c : field)
    if (c == ' ') c = '_';
  return field;
}

void CLog::TransferRecord(const STransferRecord& record) {
  if (m_Settings.m_TransferLogFile.empty()) return;
  CLogFile file;
  {
    std::lock_guard<std::recursive_mutex> hold(m_Lock);
    file = OpenByPattern(m_Settings.m_TransferLogFile, CLogFile::Append);
  }
  if (!file.IsOpen()) return;
  std::time_t when = record.m_When ? record.m_When : std::time(nullptr);
  file.Write(TransferLine(record, platform::LocalTime(when)));
}

CLog* TheLog() { return g_TheLog.load(); }

void SetTheLog(CLog* log) { g_TheLog.store(log); }

void Log(unsigned categories, const std::string& text) {
  if (CLog* log = TheLog()) log->Log(categories, text);
}

void Logf(unsigned categories, const char* format, ...) {
  CLog* log = TheLog();
  if (!log) return;
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  log->Log(categories, text);
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  return text;
}

std::string ShortenTail(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  return "*" + text.substr(text.size() - (n + 1));
}
