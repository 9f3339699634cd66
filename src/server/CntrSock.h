// One FTP session: its control connection, command reception and dispatch, and the reply path
// (expansion, line format, the send queue). Owned by CFtpServer, which creates it at accept and
// destroys it; main server thread only. Other threads name a session by its user handle only.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncSocket.h"
#include "server/AccountBinding.h"
#include "server/DataPath.h"
#include "server/PeerAddresses.h"
#include "server/ReceiveBuffer.h"
#include "server/ReplyExpander.h"
#include "server/SessionAccount.h"
#include "server/SessionCounters.h"
#include "server/SessionTransfer.h"
#include "server/WorkingDirectory.h"

class CDataSock;
class CFtpServer;
class CUserLSock;
struct SCommandEntry;

// Session states, by value; SessionStateName gives the names SITE WHO shows.
constexpr int SS_PRELOGIN = 0;
constexpr int SS_LOGIN = 1;
constexpr int SS_IDLE = 2;
constexpr int SS_HOLD = 3;
constexpr int SS_DOWNLOAD = 4;
constexpr int SS_UPLOAD = 5;
constexpr int SS_QUITTING = 6;
const char* SessionStateName(int state);

// The longest parameter a command line may carry; the line itself is bounded by CTRL_MAX_LINE.
constexpr size_t CTRL_MAX_PARAMETER = 260;
// Unsent reply text above this closes the session: the client does not read its replies.
constexpr size_t CTRL_MAX_UNSENT_OUTPUT = 1024 * 1024;

// What a session held in the server's user counts, handed back when it ends.
struct SHeldCounts {
  bool m_User = false;
  bool m_Anonymous = false;
};

class CCntrSock : public CAsyncSocket, private IExpansionHost {
 public:
  CCntrSock(CReactor& reactor, CFtpServer& server, uint32_t userHandle);
  ~CCntrSock() override;

  // Expands `text` in `mode` (EXPAND_*) into the reply being assembled; unless `more`, cuts it
  // into reply lines with `code`, queues them and sends what the socket takes. Does nothing once
  // the session is being destroyed.
  void SendCtrlMsg(int mode, int code, const std::string& text, bool more = false);
  // A message for the user: sent at once in chat mode, else it leads the next reply.
  void DeliverMessage(const std::string& text);
  // Queues the final reply and destroys the session; the caller must return without touching it.
  void CloseWithReply(int code, const std::string& text);
  // Ends the session now: asks the server to release it (CFtpServer::DestroySession).
  void Destroy();
  // The session's part of its end, once the server has taken it out of its table: from here on it
  // sends and receives nothing; it lets go of its account and reply buffers, drains what the
  // client sent and closes the control connection.
  void Retire();
  // A data socket or the passive listener that has ended asks its session to release it: the
  // session takes it out of its data path and deletes it after the current event.
  void ReleaseDataSock(CDataSock& data);
  void ReleasePassiveListener(CUserLSock& listener);
  bool IsGone() const { return m_Gone; }
  // While a PASS waits for its check or its delayed refusal, the session runs no further
  // command: the next ones stay in the socket or the receive buffer, so guesses sent ahead cannot
  // overtake the delay. ResumeInput runs the lines already received, in order, after the current
  // event, and reads the socket again.
  void HoldInput();
  void ResumeInput();
  bool IsInputHeld() const { return m_InputHeld; }

  // Session log lines "%s cntr %s"; the second form appends the text of a socket error.
  void Log(unsigned categories, const std::string& text) const;
  void LogSocketError(unsigned categories, const std::string& text, int wsaError) const;

  // "%05ld %s %s%s%s": handle, login name, and "[" tag "]" when a tag is given.
  void SetDisplayName(const std::string& loginName, const std::string& tag = "");
  const std::string& DisplayName() const { return m_DisplayName; }

  // Binds the account (the session releases it when it ends) or, with null, releases it.
  void BindAccount(std::unique_ptr<ISessionAccount> account) { m_Account = std::move(account); }
  const ISessionAccount* Account() const { return m_Account.get(); }
  // The bound account's record (GetPath, counters), or null before login and after a refusal.
  CUser* User() const { return m_Account ? m_Account->User() : nullptr; }

  uint32_t UserHandle() const { return m_UserHandle; }
  CFtpServer& Server() const { return m_Server; }
  // The reactor that runs this session; its data connections are created on it.
  CReactor& SessionReactor() { return Reactor(); }
  // Whether the session is in the server's count of users, and of anonymous users. The server
  // keeps its counts in step through these: Take* is false when the session is gone or already
  // counted; ReleaseCounts clears both flags and says which were set.
  bool IsCounted() const { return m_Counted; }
  bool IsCountedAnonymous() const { return m_CountedAnonymous; }
  bool TakeUserCount();
  bool TakeAnonymousCount();
  SHeldCounts ReleaseCounts();
  // The outstanding reverse look-up, 0 when none; the server starts, matches and cancels it.
  uint32_t LookupRequest() const { return m_LookupRequest; }
  void SetLookupRequest(uint32_t requestId) { m_LookupRequest = requestId; }
  // A connection just accepted takes a short reply at once, before its first send-ready event.
  void AssumeClearToSend() { m_ClearToSend = true; }
  bool HasPendingOutput() const { return !m_OutputQueue.empty() || m_SentPos < m_InFlight.size(); }

  // The session's state in named parts. Command handlers change the transfer parameters, the
  // working directory and the account binding; a completed transfer adds to the counters; the data
  // path changes only through its verbs; the peer addresses only through the server's setters.
  STransferParameters& Transfer() { return m_Transfer; }
  const STransferParameters& Transfer() const { return m_Transfer; }
  SSessionCounters& Counters() { return m_Counters; }
  const SSessionCounters& Counters() const { return m_Counters; }
  CDataPath& DataPath() { return m_DataPath; }
  const CDataPath& DataPath() const { return m_DataPath; }
  SAccountBinding& Binding() { return m_Binding; }
  const SAccountBinding& Binding() const { return m_Binding; }
  SWorkingDirectory& Directory() { return m_Directory; }
  const SWorkingDirectory& Directory() const { return m_Directory; }
  const SPeerAddresses& Peer() const { return m_Peer; }
  void SetLocalAddress(const std::string& address) { m_Peer.m_LocalAddress = address; }
  void SetRemoteAddress(const std::string& address) { m_Peer.m_RemoteAddress = address; }
  void SetHostName(const std::string& name) { m_Peer.m_HostName = name; }

  // SS_*; a command that runs sets Idle, a transfer Download or Upload, the end Quitting.
  int State() const { return m_State; }
  void SetState(int state) { m_State = state; }
  // The session ends after the reply under way, as after QUIT.
  void MarkQuitting();

  // In chat mode messages go out at once as replies with `replyCode`.
  void SetChatMode(bool on, int replyCode) {
    m_ChatMode = on;
    m_ChatReplyCode = replyCode;
  }
  std::time_t LastActivity() const { return m_LastActivity; }
  void RecordActivity(std::time_t now) { m_LastActivity = now; }
  // The command being run and the one before it (CMD_* ids).
  int CommandId() const { return m_CommandId; }
  int PreviousCommandId() const { return m_PreviousCommandId; }
  const std::string& PreviousParameter() const { return m_PreviousParameter; }
  const char* CommandName() const { return m_CommandName; }
  bool IsReplyCompleted() const { return m_ReplyCompleted; }

 protected:
  void OnReceive(int errorCode) override;
  void OnSend(int errorCode) override;
  void OnClose(int errorCode) override;
  void OnConnect(int errorCode) override;

 private:
  void _OnReceive();
  void _OnSend();
  void _OnClose();
  // Runs every complete line of the receive buffer, reading one chunk first when none waits; stops
  // early when the session is held or gone.
  void RunReceivedLines();
  // Returns 1 when a command ran its handler to the end, else 0.
  int ParseCommand();
  const SCommandEntry* ParseGetCommand();
  // Reads one chunk into the receive buffer; false when nothing new came (or the session closed).
  bool ReceiveChunk();
  const SCommandEntry* LookUpLine(const char* line, size_t length);
  bool PassesChecks(const SCommandEntry& entry, bool fromSiteTable);
  void BufferOverflow(int which);
  bool IsTimeLimitExpired();
  void RunHandler(const SCommandEntry& entry);

  void FlushReply(int code);
  void SendMsg();
  // Reads and drops what the peer sent but we did not take, so closing sends FIN, not RST, and the
  // final reply is not discarded by the client's stack.
  void DiscardPendingInput();

  // IExpansionHost
  std::string MacroValue(int macroId) override;
  std::string DirMessagePath() override;
  void IncludeFile(const std::string& name, bool byPath) override;
  void LogLine(unsigned categories, const std::string& text) override { Log(categories, text); }

  CFtpServer& m_Server;
  const uint32_t m_UserHandle;
  bool m_Counted = false;
  bool m_CountedAnonymous = false;
  bool m_Gone = false;
  bool m_InputHeld = false;
  bool m_ClearToSend = false;
  uint32_t m_LookupRequest = 0;           // the outstanding reverse look-up, 0 when none
  std::string m_DisplayName;
  std::unique_ptr<ISessionAccount> m_Account;
  CReceiveBuffer m_Received;
  std::string m_Reply;                    // the reply being assembled
  std::string m_OutputQueue;
  std::string m_InFlight;
  size_t m_SentPos = 0;
  std::vector<int> m_ReplyModes;          // the reply nesting stack
  std::string m_PendingMessages;
  bool m_ChatMode = false;
  int m_ChatReplyCode = 0;
  std::time_t m_LastActivity = 0;
  int m_State = SS_PRELOGIN;
  int m_PreviousCommandId = 0;
  int m_CommandId = 0;
  bool m_ReplyCompleted = true;
  std::string m_PreviousParameter;
  std::string m_Parameter;
  const char* m_CommandName = "*none*";
  STransferParameters m_Transfer;
  SSessionCounters m_Counters;
  CDataPath m_DataPath;
  SAccountBinding m_Binding;
  SWorkingDirectory m_Directory;
  SPeerAddresses m_Peer;
};
