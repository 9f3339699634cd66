// The server's control-channel state: on line or off, the listener, the session list (newest
// first), user handles, the user counts and the reverse name look-ups. One instance, created by the
// server duties; main server thread only.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/LogThrottle.h"
#include "platform/Reactor.h"
#include "platform/SpareDescriptor.h"
#include "server/PreLoginSessions.h"

class CCntrSock;
class CDelayedReplies;
class CLSock;
class CNameLookup;
class CPasswordWorker;

// Seconds a connection may take to log in.
constexpr int PRELOGIN_LIMIT_SECONDS = 300;

// Connection screening of the accept path; the IP access control supplies it. Without one every
// caller is admitted.
class IConnectionScreen {
 public:
  virtual ~IConnectionScreen() = default;
  virtual bool CheckHammer(const std::string& remoteAddress) = 0;  // true: allowed
  virtual bool IsIpBanned(const std::string& remoteAddress) = 0;
};

class CFtpServer {
 public:
  explicit CFtpServer(CReactor& reactor);
  ~CFtpServer();
  CFtpServer(const CFtpServer&) = delete;
  CFtpServer& operator=(const CFtpServer&) = delete;

  // The one instance, or null before it is created and after it is destroyed.
  static CFtpServer* Instance();

  bool GoOnline(int port);
  // Closes every session with 421 and the listener. Unless forced, refuses (the operator's default
  // answer) while users are online and "Acknowdledge Shutdown" is on.
  bool GoOffline(bool force);
  bool IsOnline() const { return m_Online; }
  size_t UsersOnline() const { return static_cast<size_t>(m_UsersOnline); }
  int AnonymousUsersOnline() const { return m_AnonUsersOnline; }
  void OnTimerTick();

  // The session with this handle, or null when it is gone.
  CCntrSock* FindSession(uint32_t userHandle) const;
  // Every live session, newest first.
  template <typename Visit>
  void ForEachSession(Visit visit) const {
    for (const auto& [handle, session] : m_Sessions) visit(*session);
  }
  size_t SessionCount() const { return m_Sessions.size(); }

  // Destruction in its fixed order; the object itself is deleted once the current event is done.
  void DestroySession(CCntrSock& session);
  // Counts a session as a user, once; USER does when it binds an account, so connections that
  // never ask for one do not count against the login limits. Its destruction lowers the count.
  void CountUser(CCntrSock& session);
  // The session has logged in: it no longer counts among the connections waiting for their login.
  void EndPreLogin(CCntrSock& session);
  // Counts a session bound to an anonymous account, once; its destruction lowers the count again.
  void CountAnonymous(CCntrSock& session);

  // Accept path, called by the listener.
  void OnAccept();
  // Closes the sessions that have not logged in within PRELOGIN_LIMIT_SECONDS of connecting; a
  // command now and then does not keep a connection that never logs in. Called by the timer.
  void ExpirePreLoginSessions(std::time_t now);
  size_t PreLoginCount() const { return m_PreLogin.Count(); }

  // Hashed passwords are checked on this worker (started with the first check); its results go
  // to the session's PASS through OnPasswordChecked.
  CPasswordWorker& PasswordWorker();
  // Replies sent later, such as the answer to a refused PASS.
  CDelayedReplies& DelayedReplies() { return *m_DelayedReplies; }

  void SetConnectionScreen(std::unique_ptr<IConnectionScreen> screen) { m_Screen = std::move(screen); }

  const std::string& ServerAddress() const { return m_ServerAddress; }
  const std::string& StatusText() const { return m_Status; }       // "ONLINE", "OFFLINE", ...
  const std::string& AddressText() const { return m_AddressText; } // "localhost", "VD: ..."
  int SocketUserLimit() const { return m_SocketUserLimit; }
  // The console's "go off line when ready" switch.
  bool GoOfflineWhenReady() const { return m_GoOfflineWhenReady; }
  void SetGoOfflineWhenReady(bool on) { m_GoOfflineWhenReady = on; }

 private:
  void StartNameLookup(CCntrSock& session);
  void OnNameLookupDone(uint32_t requestId, uint32_t userHandle, const std::string& name, int error);
  void _OnNameLookupDone(uint32_t requestId, uint32_t userHandle, const std::string& name, int error);
  void DetermineServerAddress();
  void OnPasswordChecked(uint32_t requestId, uint32_t userHandle, bool matches);
  void _OnPasswordChecked(uint32_t requestId, uint32_t userHandle, bool matches);
  // The limits on sessions at accept; false after the session was refused and destroyed.
  bool AdmitsConnection(CCntrSock& session);
  void RefuseConnection(CCntrSock& session, const std::string& logText, const char* reply);
  // An accept that failed for want of descriptors or memory; see FtpServer.cpp.
  void RefuseForLackOfResources(int wsaError);
  void LogRefusedCallers(uint64_t count);
  void PauseListener(int wsaError);
  void ResumeListener();

  CReactor& m_Reactor;
  bool m_Online = false;
  bool m_GoOfflineWhenReady = false;
  std::unique_ptr<CLSock> m_Listener;
  // Handles only grow, so descending handle order is newest-first session-list order.
  std::map<uint32_t, std::unique_ptr<CCntrSock>, std::greater<uint32_t>> m_Sessions;
  uint32_t m_LastUserHandle = 0;
  int m_UsersOnline = 0;
  int m_AnonUsersOnline = 0;
  int m_SocketUserLimit = 0;
  CPreLoginSessions m_PreLogin;
  CSpareDescriptor m_Spare;
  bool m_ListenerPaused = false;
  CLogThrottle m_RefusedLog;                  // callers refused at the descriptor limit
  std::string m_ServerAddress;
  std::string m_Status = "OFFLINE";
  std::string m_AddressText = "localhost";
  std::unique_ptr<IConnectionScreen> m_Screen;
  std::unique_ptr<CNameLookup> m_NameLookup;  // started with the first look-up
  std::unique_ptr<CPasswordWorker> m_PasswordWorker;  // started with the first hashed password
  std::unique_ptr<CDelayedReplies> m_DelayedReplies;
};
