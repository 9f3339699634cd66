// A session reads at most one chunk per receive event into its fixed buffer and runs every
// complete line of it in order: each is checked against the command tables and its handler runs.
// Every reply is expanded, cut into reply lines and queued, and the queue is sent only as fast as
// the socket takes it, so the event thread never blocks.
#include "server/CntrSock.h"

#include <algorithm>
#include <climits>

#include "accounts/FileLookup.h"
#include "host/Log.h"
#include "host/Options.h"
#include "host/ProcessState.h"
#include "platform/FileSystem.h"
#include "platform/WinsockError.h"
#include "server/CommandHandlers.h"
#include "server/CommandTable.h"
#include "server/ControlLine.h"
#include "server/DataConnection.h"
#include "server/DataSock.h"
#include "server/FtpServer.h"
#include "server/Guarded.h"
#include "server/MacroTable.h"
#include "server/MessageFile.h"
#include "server/ReplyFormat.h"
#include "server/UserLSock.h"

namespace {

// How many characters of a parameter the "Command:" debug line shows, through ShortenTail.
constexpr size_t kCommandLogLength = 80;
// How many characters of the current directory the CURDIR macro shows, through ShortenTail.
constexpr size_t kPathTail = 127;
// Messages waiting for a user who sends no command are bounded like unsent replies are.
constexpr size_t kMaxPendingMessages = 64 * 1024;
// Input still queued when a session closes is drained so the close ends in FIN, not RST.
constexpr int kDiscardReads = 16;

// The codes that end a command: 2xx, 4xx and 5xx. A 1xx mark or a 3xx request for more leaves the
// command open; e.g. 150 gives false and 226 gives true.
bool IsCompletionCode(int code) {
  return (code >= 200 && code < 300) || (code >= 400 && code < 600);
}

}  // namespace

// Looks the state up by value. Anything outside SS_PRELOGIN..SS_QUITTING, such as -1 or 7, gives
// "Unknown" instead of reading past the table.
const char* SessionStateName(int state) {
  static const char* const kNames[] = {"PRELOGIN", "Login", "Idle", "Hold", "Download", "Upload", "Quitting"};
  return state >= SS_PRELOGIN && state <= SS_QUITTING ? kNames[state] : "Unknown";
}

// The idle clock and the login time start at the same instant, and the session is shown as
// "prelogin" until a login renames it.
CCntrSock::CCntrSock(CReactor& reactor, CFtpServer& server, uint32_t userHandle)
    : CAsyncSocket(reactor), m_Server(server), m_UserHandle(userHandle) {
  m_LastActivity = std::time(nullptr);
  m_Binding.m_LoginTime = m_LastActivity;
  SetDisplayName(m_Binding.m_LoginName);
}

CCntrSock::~CCntrSock() {
  // A session deleted without DestroySession (server teardown) still ends its data connections.
  DestroyPassiveListener(*this);
  DestroyDataSockets(*this);
}

// E.g. handle 7, "bob" and tag "anon" give "00007 bob [anon]". Without a tag the result keeps its
// trailing space: "00007 bob ".
void CCntrSock::SetDisplayName(const std::string& loginName, const std::string& tag) {
  m_DisplayName = StringPrintf("%05ld %s %s%s%s", static_cast<long>(m_UserHandle), loginName.c_str(),
                               tag.empty() ? "" : "[", tag.c_str(), tag.empty() ? "" : "]");
}

void CCntrSock::Log(unsigned categories, const std::string& text) const {
  ::Logf(categories, "%s cntr %s", m_DisplayName.c_str(), text.c_str());
}

void CCntrSock::LogSocketError(unsigned categories, const std::string& text, int wsaError) const {
  if (CLog* log = TheLog()) log->LogSocketError(categories, m_DisplayName + " cntr " + text, wsaError);
}

void CCntrSock::Destroy() { m_Server.DestroySession(*this); }

// m_Gone is set first, so any SendCtrlMsg, DeliverMessage or socket event reached from here on
// returns at once. The reply buffers are dropped before the input is drained and the socket
// closed.
void CCntrSock::Retire() {
  m_Gone = true;
  m_Account.reset();
  m_PendingMessages.clear();
  m_Reply.clear();
  m_ReplyModes.clear();
  if (IsOpen()) {
    DiscardPendingInput();
    Close();
  }
}

// The deletion waits until after the current event, because the caller may be the data socket
// itself, still running its own handler. The lambda owns the object, and the object is deleted
// when the reactor drops the lambda after running its empty body.
void CCntrSock::ReleaseDataSock(CDataSock& data) {
  if (std::unique_ptr<CDataSock> taken = m_DataPath.Take(data))
    Reactor().Defer([dying = std::shared_ptr<CDataSock>(taken.release())] {});
}

void CCntrSock::ReleasePassiveListener(CUserLSock& listener) {
  if (std::unique_ptr<CUserLSock> taken = m_DataPath.TakeListener(listener))
    Reactor().Defer([dying = std::shared_ptr<CUserLSock>(taken.release())] {});
}

// Each count flag is taken at most once, and never after Retire, so the server counts a session
// once and never counts one that is already ending.
bool CCntrSock::TakeUserCount() {
  if (m_Gone || m_Counted) return false;
  m_Counted = true;
  return true;
}

bool CCntrSock::TakeAnonymousCount() {
  if (m_Gone || m_CountedAnonymous) return false;
  m_CountedAnonymous = true;
  return true;
}

// Reads and clears both flags in one step: a second call returns both false, so the server cannot
// give a count back twice.
SHeldCounts CCntrSock::ReleaseCounts() {
  SHeldCounts counts{m_Counted, m_CountedAnonymous};
  m_Counted = false;
  m_CountedAnonymous = false;
  return counts;
}

void CCntrSock::MarkQuitting() {
  m_CommandId = CMD_QUIT;
  m_State = SS_QUITTING;
}

void CCntrSock::HoldInput() { m_InputHeld = true; }

// Returns at once unless input was held. A session that is gone or closed gets no re-arm and no
// deferred run.
void CCntrSock::ResumeInput() {
  if (!m_InputHeld) return;
  m_InputHeld = false;
  if (m_Gone || !IsOpen()) return;
  // Selecting the same events again re-arms the receive notification the held one used up.
  AsyncSelect(EventMask());
  // Lines already in the buffer get no socket event of their own. They run after the current
  // event, looked up again by handle, since the session may be gone by then.
  if (!m_Received.HasLine()) return;
  // The lambda captures the handle, not this. If the session has been destroyed before the
  // deferred call, FindSession finds nothing. The checks are repeated because a line run in the
  // meantime may have held input again or used up the buffered lines.
  Reactor().Defer([handle = m_UserHandle] {
    CFtpServer* server = CFtpServer::Instance();
    CCntrSock* session = server ? server->FindSession(handle) : nullptr;
    if (session && !session->m_Gone && !session->m_InputHeld && session->m_Received.HasLine())
      FTP_GUARDED("CCntrSock::ResumeInput", session->RunReceivedLines());
  });
}

// The reply is queued and offered to the socket before Destroy, since a retired session sends
// nothing.
void CCntrSock::CloseWithReply(int code, const std::string& text) {
  SendCtrlMsg(EXPAND_NORMAL, code, text);
  Destroy();
}

// ---- socket events -----------------------------------------------------------------------------

void CCntrSock::OnReceive(int) { FTP_GUARDED("CCntrSock::OnReceive", _OnReceive()); }
void CCntrSock::OnSend(int) { FTP_GUARDED("CCntrSock::OnSend", _OnSend()); }
void CCntrSock::OnClose(int) { FTP_GUARDED("CCntrSock::OnClose", _OnClose()); }
void CCntrSock::OnConnect(int) { FTP_GUARDED("CCntrSock::OnConnect", Log(LC_DEBUG, "Connected.")); }

void CCntrSock::_OnReceive() {
  // Not reading leaves the bytes in the socket, and the socket asks again after ResumeInput.
  if (m_Gone || m_InputHeld) return;
  m_LastActivity = std::time(nullptr);
  RunReceivedLines();
}

// ParseGetCommand reads only when no complete line is buffered, and the loop goes on only while
// one is, so every later pass runs a buffered line without reading. Each pass handles one line,
// whether it runs or is refused.
void CCntrSock::RunReceivedLines() {
  // Only the first pass may read, so one event takes at most one chunk and a client that sends a
  // flood of short lines cannot keep the event thread from the other sessions.
  do {
    ParseCommand();
  } while (!m_Gone && !m_InputHeld && m_Received.HasLine());
}

// The socket takes data again, so sending resumes at m_SentPos, where the last would-block stopped
// it.
void CCntrSock::_OnSend() {
  if (m_Gone) return;
  Log(LC_DEBUG, "Clear To Send.");
  m_ClearToSend = true;
  SendMsg();
}

// A close event after Retire is logged and otherwise ignored, so Destroy is not asked twice for
// the same session.
void CCntrSock::_OnClose() {
  if (m_Gone) {
    ::Log(LC_WARNING,
          "CCntrSock::OnClose(() - Received illegal FD_CLOSE message from Winsock (non-critical situation)");
    return;
  }
  Log(LC_DEBUG, "Connection closed.");
  Destroy();
}

// ---- command reception -------------------------------------------------------------------------

bool CCntrSock::IsTimeLimitExpired() {
  // No account, or a limit of 0, means no limit. E.g. a limit of 30 minutes and a login 1801
  // seconds ago: 1801 > 1800, so the 421 goes out and the session ends. At exactly 1800 seconds
  // the command still runs.
  if (!m_Account) return false;
  long limitMinutes = m_Account->TimeLimitMinutes();
  if (limitMinutes == 0 || std::time(nullptr) - m_Binding.m_LoginTime <= static_cast<std::time_t>(limitMinutes) * 60)
    return false;
  SendCtrlMsg(EXPAND_NORMAL, 421, StringPrintf("Time limit of %ld minutes expired. Goodbye.", limitMinutes));
  Log(LC_LOGIN, "Time limit expired. Logging user off.");
  Destroy();
  return true;
}

// which tells the log which bound was hit: 1 a full receive buffer with no line end, 2 a line that
// is too long, 3 a parameter that is too long.
void CCntrSock::BufferOverflow(int which) {
  Log(LC_SECURITY,
      StringPrintf("Possible attack detected (buffer overflow (%d)). Shutting down connection.", which));
  CloseWithReply(451, "Buffer overflow. Shutting down connection.");
}

// Null covers every case where nothing is to run: the time limit ended the session, nothing new
// came in, an overflow, a line still incomplete, or a line LookUpLine refused after it had already
// replied.
const SCommandEntry* CCntrSock::ParseGetCommand() {
  if (IsTimeLimitExpired()) return nullptr;
  if (!m_Received.HasLine() && !ReceiveChunk()) return nullptr;
  std::string line;
  switch (m_Received.TakeLine(line)) {
    case CReceiveBuffer::ETake::Line:
      return LookUpLine(line.data(), line.size());
    case CReceiveBuffer::ETake::TooLong:
      BufferOverflow(2);
      return nullptr;
    case CReceiveBuffer::ETake::Incomplete:
      return nullptr;
  }
  return nullptr;
}

bool CCntrSock::ReceiveChunk() {
  int room = m_Received.ReadRoom();
  // No room left means the buffer filled up without a complete line.
  if (room <= 0) {
    BufferOverflow(1);
    return false;
  }
  char* area = m_Received.ReadArea();
  int got = Receive(area, room);
  if (got == SOCKET_ERROR) {
    int error = GetLastError();
    // Readiness without data is no failed read: the partial line stays.
    if (error != platform::WSAEWOULDBLOCK) LogSocketError(LC_WARNING, "ParseGetCommand(): Receive() failed.", error);
    return false;
  }
  if (CLog* log = TheLog(); log && log->IsRecordingCtrl()) log->CtrlRecord("<<", area, static_cast<size_t>(got));
  // A read of 0 bytes means the peer closed its side. A Commit that is refused also ends this read
  // with nothing new.
  if (got == 0 || !m_Received.Commit(got)) {
    Log(LC_DEBUG, "ParseGetCommand(): Receive() returned 0.");
    return false;
  }
  if (m_Received.EndsWithinLine())
    Log(LC_DEBUG, "ParseGetCommand(): Incomplete data (missing CRLF) Awaiting followup.");
  return true;
}

// A verb whose entry has a sub-table has its parameter scanned again as a line of that sub-table.
// The bookkeeping and the checks are repeated at each level, so the innermost entry becomes the
// current command and must pass the checks too.
const SCommandEntry* CCntrSock::LookUpLine(const char* line, size_t length) {
  const SCommandEntry* table = CommandTable();
  std::string subLine;
  std::string_view rest(line, length);
  for (;;) {
    SControlLine parsed = ScanControlLine(rest);
    if (!parsed.m_VerbOk) {
      SendCtrlMsg(EXPAND_NORMAL, 500, "Syntax error.");
      Log(LC_DEBUG, StringPrintf("ParseGetCommand(): '%s' Syntax error in command verb.", parsed.m_Verb.c_str()));
      return nullptr;
    }
    const SCommandEntry* entry = FindCommand(table, parsed.m_Verb);
    if (!entry) {
      SendCtrlMsg(EXPAND_NORMAL, 500, "Syntax error, Command not recognized.");
      Log(LC_DEBUG, StringPrintf("ParseGetCommand(): '%s' Unknown command.", parsed.m_Verb.c_str()));
      return nullptr;
    }
    // Before any check, so that a refused command still counts as the previous one.
    m_PreviousParameter = std::move(m_Parameter);
    m_PreviousCommandId = m_CommandId;
    m_Parameter = std::move(parsed.m_Parameter);
    m_CommandId = entry->m_Id;
    m_CommandName = entry->m_Name;
    // A parameter of CTRL_MAX_PARAMETER (260) bytes or more ends the session. The check comes
    // after the bookkeeping, so the overlong command is still recorded as current.
    if (m_Parameter.size() >= CTRL_MAX_PARAMETER) {
      BufferOverflow(3);
      return nullptr;
    }
    if (!PassesChecks(*entry, IsSiteTable(table))) return nullptr;
    if (!entry->m_SubTable) return entry;
    table = entry->m_SubTable;
    // rest must view a copy: the next pass moves m_Parameter into m_PreviousParameter, which would
    // leave a view into it dangling.
    subLine = m_Parameter;
    rest = subLine;
  }
}

// The checks run in a fixed order, and the first one that fails picks the reply. E.g. an
// unimplemented command that also carries a stray parameter gets 502, not 501.
bool CCntrSock::PassesChecks(const SCommandEntry& entry, bool fromSiteTable) {
  if (!entry.m_Implemented) {
    SendCtrlMsg(EXPAND_NORMAL, 502, "Command not implemented.");
    return false;
  }
  if (!m_Parameter.empty() && entry.m_TakesNoParameter) {
    SendCtrlMsg(EXPAND_NORMAL, 501, "This command does not take parameters.");
    return false;
  }
  if (m_Parameter.empty() && entry.m_NeedsParameter) {
    SendCtrlMsg(EXPAND_NORMAL, 501, "This command require a paremeter.");
    return false;
  }
  // A session at Idle or above that lacks the level is told so; one still before login is asked to
  // log in.
  if (m_State < entry.m_MinimumState) {
    if (m_State >= SS_IDLE)
      SendCtrlMsg(EXPAND_NORMAL, 550, "Bad user level for this command.");
    else
      SendCtrlMsg(EXPAND_NORMAL, 550, "Please log in before issuing this command.");
    return false;
  }
  // E.g. an entry whose m_MustFollow names another command gets 503 after any other command, even
  // one that was itself refused.
  if (entry.m_MustFollow != 0 && m_PreviousCommandId != entry.m_MustFollow) {
    SendCtrlMsg(EXPAND_NORMAL, 503, "Bad sequence of commands.");
    return false;
  }
  // The list has no rows for HELP and ICON, so no account passes for them.
  if (fromSiteTable && !(m_Account && Options().m_Site.IsAllowed(entry.m_Name, m_Account->ClassName()))) {
    SendCtrlMsg(EXPAND_NORMAL, 550, "Restricted command. Permission denied.");
    return false;
  }
  return true;
}

// Returns 0 for no line, a refused line, or a session being destroyed. The shutdown test runs
// after parsing, so a command already received gets the 421 instead of running.
int CCntrSock::ParseCommand() {
  const SCommandEntry* entry = ParseGetCommand();
  if (!entry || m_Gone) return 0;
  // Sysadmins keep working while the server waits to go offline; every other logged-in session is
  // closed at its next command.
  bool offlineWhenReady = m_Account && m_Server.GoOfflineWhenReady() && !m_Account->IsSysadmin();
  if (offlineWhenReady || ProcessState().m_ShutdownRequested) {
    CloseWithReply(421, "System is shutting down services.[sysmsg3.txt]\nControl connection closed.");
    return 0;
  }
  // Passwords never reach the log, whoever reads it.
  bool secret = entry->m_Id == CMD_PASS || entry->m_Id == CMD_SITE_PASS;
  std::string shown = secret ? "****" : ShortenTail(m_Parameter, kCommandLogLength);
  Log(LC_DEBUG, StringPrintf("Command: %s %s", entry->m_Name, shown.c_str()));
  // Only states above Idle are reset, so Prelogin and Login are left for the login handlers to
  // change.
  if (m_State > SS_IDLE) m_State = SS_IDLE;
  m_ReplyCompleted = false;
  // A resume offset survives only PORT, PASV, RETR and STOR. Any other command between the one
  // that set it and the transfer sets it back to 0.
  bool keepsResumeOffset = entry->m_Id == CMD_PORT || entry->m_Id == CMD_PASV || entry->m_Id == CMD_RETR ||
                           entry->m_Id == CMD_STOR;
  if (m_Transfer.m_ResumeOffset != 0 && !keepsResumeOffset) {
    Log(LC_DEBUG, "ParseCommand(): Resetting resume offset to 0.");
    m_Transfer.m_ResumeOffset = 0;
  }
  RunHandler(*entry);
  return 1;
}

void CCntrSock::RunHandler(const SCommandEntry& entry) {
  // The handler gets its own copy, so changes to m_Parameter while it runs leave its argument
  // unchanged.
  std::string parameter = m_Parameter;
  try {
    FindCommandHandler(entry.m_Id)(*this, parameter);
  } catch (...) {
    LogException("CFtp", __LINE__, "CCntrSock::ParseCommand", entry.m_Name);
    SendCtrlMsg(EXPAND_NORMAL, 451, "Server error.");
  }
}

// ---- replies -----------------------------------------------------------------------------------

void CCntrSock::SendCtrlMsg(int mode, int code, const std::string& text, bool more) {
  if (m_Gone) return;
  // The mode used is the larger of this call's and the enclosing call's. Text reached from an
  // included file therefore never expands in a lower mode than the reply that includes it.
  int effective = m_ReplyModes.empty() ? mode : std::max(mode, m_ReplyModes.back());
  m_ReplyModes.push_back(effective);
  // Waiting messages go into m_Reply ahead of this text (more is true), so they share this reply's
  // code and lines. The buffer is swapped out first, so the nested call finds it empty and goes no
  // deeper.
  if (!m_PendingMessages.empty()) {
    std::string pending;
    pending.swap(m_PendingMessages);
    // Messages carry other users' text (and file names), so a bracket in them must never open a
    // file of the server: they are sent raw.
    SendCtrlMsg(EXPAND_RAW, code, pending, true);
  }
  ExpandReplyText(text, effective, *this, m_Reply);
  m_ReplyModes.pop_back();
  // With more set, the text waits in m_Reply until a later call flushes it under that call's code.
  if (!more) FlushReply(code);
}

void CCntrSock::DeliverMessage(const std::string& text) {
  if (m_Gone) return;
  if (m_ChatMode) {
    SendCtrlMsg(EXPAND_RAW, m_ChatReplyCode, text);
    return;
  }
  // A message that would take the waiting text past kMaxPendingMessages is dropped whole; the
  // messages queued before it stay.
  if (m_PendingMessages.size() + text.size() > kMaxPendingMessages) {
    Log(LC_WARNING, "DeliverMessage(): Too many messages waiting. Message is trashed.");
    return;
  }
  m_PendingMessages += text;
}

void CCntrSock::FlushReply(int code) {
  m_OutputQueue += FormatReply(code, m_Reply);
  m_Reply.clear();
  SendMsg();
  if (m_Gone) return;
  // Chat replies use their own code and never complete a command. E.g. with chat code 200, a 200
  // reply does not mark the command done.
  if (code != m_ChatReplyCode && IsCompletionCode(code)) {
    m_ReplyCompleted = true;
    if (m_State > SS_IDLE) m_State = SS_IDLE;
  }
}

// m_InFlight is sent from m_SentPos. Once it is fully sent, the queue is swapped in as the next
// m_InFlight, so replies queued during a partial send go out after it, in order. Any Send failure
// clears m_ClearToSend, and nothing more goes out until OnSend.
void CCntrSock::SendMsg() {
  while (m_ClearToSend) {
    if (m_SentPos >= m_InFlight.size()) {
      if (m_OutputQueue.empty()) {
        // An idle session keeps no reply buffers.
        std::string().swap(m_InFlight);
        m_SentPos = 0;
        break;
      }
      m_InFlight.swap(m_OutputQueue);
      m_OutputQueue.clear();
      m_SentPos = 0;
    }
    // Send takes an int length, so text longer than INT_MAX goes out over several passes.
    int length = static_cast<int>(std::min<size_t>(m_InFlight.size() - m_SentPos, INT_MAX));
    int sent = Send(m_InFlight.data() + m_SentPos, length);
    if (sent == SOCKET_ERROR) {
      int error = GetLastError();
      m_ClearToSend = false;
      if (error != platform::WSAEWOULDBLOCK) LogSocketError(LC_WARNING, "SendMsg(): Send() failed.", error);
      break;
    }
    if (CLog* log = TheLog(); log && log->IsRecordingCtrl()) log->CtrlRecord(">>", m_InFlight.data() + m_SentPos, static_cast<size_t>(sent));
    m_SentPos += static_cast<size_t>(sent);
  }
  // The unsent total is the whole queue plus the rest of m_InFlight; min keeps the subtraction
  // from wrapping.
  size_t unsent = m_OutputQueue.size() + (m_InFlight.size() - std::min(m_SentPos, m_InFlight.size()));
  if (unsent > CTRL_MAX_UNSENT_OUTPUT && !m_Gone) {
    // Stops a client that sends commands but never reads the replies from growing our memory.
    Log(LC_SECURITY, StringPrintf("Possible attack detected (%zu bytes of replies not read). Shutting down "
                                  "connection.", unsent));
    Destroy();
  }
}

// At most kDiscardReads reads of 4096 bytes (64 KiB). It stops at the first read that gives 0 or
// fails, including would-block.
void CCntrSock::DiscardPendingInput() {
  char scratch[4096];
  for (int i = 0; i < kDiscardReads; ++i)
    if (Receive(scratch, sizeof scratch) <= 0) break;
}

// ---- macros and message files ------------------------------------------------------------------

namespace {

// Ratio mode 1 reports this session's counters, and any other mode reports the account's totals;
// the unit picks files or kbytes. CREDIT is DownloadRatio × uploaded − UploadRatio × downloaded in
// 64 bits. E.g. ratios 3 and 1 with 10 up and 20 down give 3×10 − 1×20 = 10.
std::string AccountMacroValue(const ISessionAccount& account, const CCntrSock& session, int macroId) {
  int mode = account.RatioMode();
  bool inFiles = account.RatioUnit() == ERatioUnit::Files;
  const SSessionCounters& counters = session.Counters();
  int64_t uploaded = mode == 1 ? (inFiles ? counters.m_UploadedFiles : counters.m_UploadedKbytes)
                               : (inFiles ? account.UploadedFiles() : account.UploadedKbytes());
  int64_t downloaded = mode == 1 ? (inFiles ? counters.m_DownloadedFiles : counters.m_DownloadedKbytes)
                                 : (inFiles ? account.DownloadedFiles() : account.DownloadedKbytes());
  switch (macroId) {
    case MACRO_ULCOUNT: return std::to_string(uploaded);
    case MACRO_DLCOUNT: return std::to_string(downloaded);
    case MACRO_UDRESTRICTIONS: return mode != 0 ? "enabled" : "disabled";
    case MACRO_DLRATIO: return std::to_string(account.DownloadRatio());
    case MACRO_ULRATIO: return std::to_string(account.UploadRatio());
    case MACRO_CREDIT:
      if (mode == 0) return "unlimited";
      return std::to_string(static_cast<int64_t>(account.DownloadRatio()) * uploaded -
                            static_cast<int64_t>(account.UploadRatio()) * downloaded);
    case MACRO_ULCTYPE:
      switch (account.RatioUnit()) {
        case ERatioUnit::Files: return "file(s)";
        case ERatioUnit::Kbytes: return "Kb";
        case ERatioUnit::Undefined: return "*disabled";
      }
      return "*disabled";
    case MACRO_ULCOUNTTRASH: return mode == 1 ? "trashed" : "saved";
    case MACRO_IDLETIME: {
      // Among the results of to_string, only zero starts with '0', so only a zero limit reads
      // "unlimited".
      std::string text = std::to_string(account.IdleLimitMinutes());
      return text[0] == '0' ? "unlimited" : text;
    }
    case MACRO_DISKFREE: {
      std::string dir = session.Directory().m_CurrentLocal;
      // While the tree runs the current directory is a virtual path; the disk holds its target.
      if (FileLookup().IsTreeRunning()) dir = FileLookup().ToDiskPath(dir).value_or("");
      // A drive path such as C:\ftp\pub is cut to its root C:\; any other path is queried as it
      // stands. An empty path, or a failed query, gives "0". Free space is reported in KiB.
      std::string root = dir.size() > 3 && dir[1] == ':' && dir[2] == '\\' ? dir.substr(0, 3) : dir;
      uint64_t freeBytes = 0;
      uint64_t totalBytes = 0;
      if (root.empty() || !platform::GetDiskFreeSpace(root, freeBytes, totalBytes)) return "0";
      return std::to_string(freeBytes / 1024);
    }
    default: return "";
  }
}

}  // namespace

std::string CCntrSock::MacroValue(int macroId) {
  switch (macroId) {
    // Only the part before the first '@' is shown: "anon@host" gives "anon", and a name without
    // '@' is shown whole.
    case MACRO_USER: {
      if (!m_Account) return "username";
      std::string name = m_Account->Name();
      return name.substr(0, name.find('@'));
    }
    case MACRO_ORIGIN: return m_Peer.m_RemoteAddress;
    case MACRO_ULCOUNT:
    case MACRO_DLCOUNT:
    case MACRO_UDRESTRICTIONS:
    case MACRO_DLRATIO:
    case MACRO_ULRATIO:
    case MACRO_CREDIT:
    case MACRO_ULCTYPE:
    case MACRO_ULCOUNTTRASH:
    case MACRO_IDLETIME:
    case MACRO_DISKFREE:
      return m_Account ? AccountMacroValue(*m_Account, *this, macroId) : "unavailable";
    case MACRO_UNIQUEFILEOPTION: return "disabled";
    case MACRO_PROGRAMNAME: return PROGRAM_NAME;
    case MACRO_PROGRAMVERSION: return PROGRAM_VERSION;
    case MACRO_PRGCOPYRIGHT: return PROGRAM_COPYRIGHT;
    case MACRO_SYSTEMNAME: return Options().m_ServerName;
    case MACRO_OSNAME: return ProcessState().m_OsName;
    case MACRO_EMAIL: return Options().m_SystemEmail;
    case MACRO_RESTRICTIONS: return "apply";
    case MACRO_USERSONLINE: return std::to_string(m_Server.UsersOnline());
    case MACRO_MAXUSERS: return std::to_string(Options().m_CkMaxUsers);
    case MACRO_ANONSONLINE: return std::to_string(m_Server.AnonymousUsersOnline());
    case MACRO_MAXANONS: return std::to_string(Options().m_CkMaxAnon);
    case MACRO_CURDIR:
      // Before login, a non-empty directory is hidden. An empty one shows as empty.
      if (!m_Account && !m_Directory.m_Current.empty()) return "unavailable";
      return ShortenTail(m_Directory.m_Current, kPathTail);
    default: return "";
  }
}

// Empty when there is no account or no file name is set. When the account cannot place the file in
// the session's directory, the file name in the process's current directory is used instead.
std::string CCntrSock::DirMessagePath() {
  const std::string& fileName = Options().m_DirMessageFilename;
  if (!m_Account || fileName.empty()) return "";
  std::string localPath;
  if (m_Account->ResolveInDirectory(m_Directory.m_CurrentLocal, fileName, localPath)) return localPath;
  return StringPrintf("%s\\%s", platform::GetCurrentDirectory().c_str(), fileName.c_str());
}

void CCntrSock::IncludeFile(const std::string& name, bool byPath) {
  // A reply text may name only the message files: a bracketed word that a client put into a reply
  // (a file name echoed back) must not open any other file of the server.
  CMessageFile file;
  // A name not given by path must pass IsMessageFileName and is opened relative to the process's
  // current directory.
  bool usable = (byPath || IsMessageFileName(name)) && file.Open(byPath ? name : ".\\" + name, m_Peer.m_LocalAddress);
  if (!usable) {
    Log(LC_DEBUG, "SendCtrlMsg(): Unable to open message file");
    return;
  }
  // Each piece is expanded in EXPAND_INCLUDED with code 0 and more set. It joins the reply under
  // way and goes out with that reply's code when the outer call flushes.
  m_ReplyModes.push_back(EXPAND_INCLUDED);
  std::string piece;
  while (file.ReadPiece(piece)) SendCtrlMsg(EXPAND_INCLUDED, 0, piece, true);
  m_ReplyModes.pop_back();
}
