// The program's log: category-stamped lines from any thread, kept in memory and written by the
// main thread about once a second; the transfer log in the xferlog layout; the control and data
// debug files. The pending text and the transfer log's open are serialised by a re-entrant lock.
#pragma once
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/LogFile.h"

// Log categories; a line carries one or more.
constexpr unsigned LC_DEBUG = 0x01;     // D
constexpr unsigned LC_ERROR = 0x02;     // E
constexpr unsigned LC_FILE = 0x04;      // F
constexpr unsigned LC_LOGIN = 0x08;     // L
constexpr unsigned LC_SECURITY = 0x10;  // C
constexpr unsigned LC_WARNING = 0x20;   // W
constexpr unsigned LC_SYSTEM = 0x40;    // S

struct SLogSettings {
  bool m_Debug = false;
  bool m_Errors = true;
  bool m_InOut = true;
  bool m_Security = true;
  bool m_Warnings = false;
  bool m_FileAccess = true;
  std::string m_LogFile = "LogFile.log";  // name patterns, strftime conversions allowed
  std::string m_CtrlDebugFile;
  std::string m_DataDebugFile;
  std::string m_TransferLogFile;
  int m_ViewLines = 50;
  std::string m_EventSound;  // played for E, C and W lines
};

// One completed file transfer, as the transfer log records it.
struct STransferRecord {
  std::time_t m_When = 0;         // 0: now
  int64_t m_Seconds = 0;          // from the first data to the end
  std::string m_RemoteHost;       // looked-up name, else the dotted address
  int64_t m_Bytes = 0;
  std::string m_Path;             // the real path of the file
  bool m_Binary = true;
  bool m_Outgoing = true;         // download
  bool m_Anonymous = false;
  std::string m_UserName;
};

// Created once at start-up by the main thread, which alone flushes and closes it.
class CLog {
 public:
  explicit CLog(const SLogSettings& settings);
  ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Any thread.
  void Log(unsigned categories, const std::string& text);
  void Logf(unsigned categories, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // "%s: %s" with the text of a Winsock error number.
  void LogSocketError(unsigned categories, const std::string& text, int wsaError);
  void TransferRecord(const STransferRecord& record);
  // Debug records "[%s %d]" + raw bytes; tag ">>" for sent, "<<" for received.
  void CtrlRecord(const char* tag, const void* bytes, size_t count);
  void DataRecord(const char* tag, const void* bytes, size_t count);
  bool IsRecordingCtrl() const { return m_CtrlDebug.IsOpen(); }
  bool IsRecordingData() const { return m_DataDebug.IsOpen(); }
  // Turns a debug file on (created anew) or off, as the options page does.
  void SetCtrlDebugFile(const std::string& pattern);
  void SetDataDebugFile(const std::string& pattern);

  // Main thread only; other threads return at once.
  void Flush();
  void Close();
  void SetMainThread(uint64_t threadId) { m_MainThread = threadId; }

  // The console's view of the latest lines (at most the configured number) and an attached list.
  std::deque<std::string> ViewLines() const;
  void AttachList(std::function<void(const std::string&)> sink);
  const SLogSettings& Settings() const { return m_Settings; }

  // Expands a name pattern for local time `when` (at most 127 characters, else empty).
  static std::string ExpandName(const std::string& pattern, std::time_t when);
  // Creates every missing folder on a Windows-form path, prefix by prefix up to each backslash.
  static void CreateFoldersFor(const std::string& winPath);
  // Builds one stamped line (without the line feed).
  static std::string StampLine(unsigned categories, const std::string& text, const std::tm& local);
  static std::string TransferLine(const STransferRecord& record, const std::tm& local);
  // One field of a transfer line: blanks become "_", control bytes "?", an empty text "_".
  static std::string TransferField(const std::string& text);
  // The name patterns of the main log, the debug files and the transfer log (empty when off).
  std::vector<std::string> FilePatterns() const;

 private:
  unsigned EnabledMask() const;
  CLogFile OpenDebugFile(const std::string& pattern);
  void WriteRecord(CLogFile& file, const char* tag, const void* bytes, size_t count);

  SLogSettings m_Settings;
  mutable std::recursive_mutex m_Lock;
  std::string m_Pending;
  CLogFile m_CtrlDebug;
  CLogFile m_DataDebug;
  std::deque<std::string> m_View;
  std::function<void(const std::string&)> m_Sink;
  uint64_t m_MainThread = 0;
};

// The process-wide log; null before start-up creates it and after it is destroyed.
CLog* TheLog();
void SetTheLog(CLog* log);
// Writes through the process-wide log when there is one.
void Log(unsigned categories, const std::string& text);
void Logf(unsigned categories, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Text of the printf-style format, for callers that build lines.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "*" followed by the last n+1 characters when text is longer than n; text otherwise.
std::string ShortenTail(const std::string& text, size_t n);
