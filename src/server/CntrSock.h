// One FTP session: its control connection, command reception and dispatch, and the reply path
// (expansion, line format, the send queue). Owned by CFtpServer, which creates it at accept and
// destroys it; main server thread only. Other threads name a session by its user handle only.
#pragma once
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/AsyncSocket.h"
#include "server/ReceiveBuffer.h"
#include "server/ReplyExpander.h"
#include "server/SessionAccount.h"
#include "server/TransferHistory.h"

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
  // Ends the session now (CFtpServer::DestroySession).
  void Destroy();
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
  bool IsCounted() const { return m_Counted; }
  bool HasPendingOutput() const { return !m_OutputQueue.empty() || m_SentPos < m_InFlight.size(); }

  // Session fields that the command handlers of the server read and write.
  bool m_ChatMode = false;
  int m_ChatReplyCode = 0;
  std::string m_TransferStatus;
  bool m_CountedAnonymous = false;
  std::string m_HostName;                 // the reverse look-up's result; empty until known
  std::time_t m_LastActivity = 0;
  int64_t m_UploadedFiles = 0;            // in this session
  int64_t m_DownloadedFiles = 0;
  int64_t m_UploadedKbytes = 0;
  int64_t m_DownloadedKbytes = 0;
  std::string m_RemoteAddress = "unknown";
  std::string m_LocalAddress;
  std::string m_LoginName = "prelogin";
  std::string m_PasswordGiven;
  int m_FailedPasswords = 0;              // refused PASS in a row on this session; a login ends the row
  uint32_t m_PasswordCheck = 0;           // the PASS out on the password worker, 0 when none
  std::string m_PendingMessages;
  int m_PreviousCommandId = 0;
  int m_CommandId = 0;
  bool m_ReplyCompleted = true;
  std::string m_PreviousParameter;
  std::string m_Parameter;
  const char* m_CommandName = "*none*";
  int m_State = SS_PRELOGIN;
  std::string m_CurrentDirLocal;          // empty until login
  std::string m_CurrentDir;               // as the client sees it
  std::time_t m_LoginTime = 0;
  int m_TransferType = 0;                 // 0: ASCII non-print
  int m_FileStructure = 0;                // 0: file, the only one
  int m_TransferMode = 0;                 // 0: stream, the only one
  std::string m_RenameSource;             // local path remembered by RNFR
  int64_t m_ResumeOffset = 0;             // 0: none pending
  // Data connections and transfers (DataConnection.h, XmitFile.h): the session owns its data
  // sockets (newest first) and its passive listener; each ends only through its own Destroy.
  std::list<std::unique_ptr<CDataSock>> m_DataSocks;
  std::unique_ptr<CUserLSock> m_PassiveListener;
  bool m_Passive = false;
  std::string m_PortText;                 // the last accepted PORT parameter
  bool m_FreeFile = false;                // the RETR in progress is a free download
  bool m_Append = false;                  // set by APPE until the upload starts
  CTransferHistory m_TransferHistory;     // the newest "Get ..."/"Put ..." lines
  std::string m_LsParameter;              // the argument of the LIST/NLST waiting for its text

 protected:
  void OnReceive(int errorCode) override;
  void OnSend(int errorCode) override;
  void OnClose(int errorCode) override;
  void OnConnect(int errorCode) override;

 private:
  friend class CFtpServer;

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
};
