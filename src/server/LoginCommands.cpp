// The account model answers every question (taking the "User Data" lock itself); this file keeps
// the order of the checks and chooses the replies and log lines. A refusal that ends the session
// queues its reply and destroys the session at once; a refused PASS does so after its wait.
#include "server/LoginCommands.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "accounts/IpMask.h"
#include "accounts/PathResolver.h"
#include "accounts/User.h"
#include "host/Log.h"
#include "host/Options.h"
#include "platform/Clock.h"
#include "server/AliasFile.h"
#include "server/CntrSock.h"
#include "server/CommandTable.h"
#include "server/DelayedReplies.h"
#include "server/FtpServer.h"
#include "server/PasswordWorker.h"
#include "server/UserAccount.h"

namespace {

// Accounts without a password and accounts that take an e-mail address are the anonymous ones.
bool IsAnonymous(const CUser& user) { return !user.IsPasswordRequired() || user.IsEmailPassword(); }

// Logged in by USER alone: neither a password nor an e-mail address is asked for.
bool TakesNoPassword(const CUser& user) { return !user.IsPasswordRequired() && !user.IsEmailPassword(); }

// The client's host text that completes an e-mail password ending in "@".
const std::string& ClientHostText(const CCntrSock& session) {
  return session.Peer().m_HostName.empty() ? session.Peer().m_RemoteAddress : session.Peer().m_HostName;
}

// An account named "name@address" serves only the clients connected to that local address, and
// wins over "name" for them. loginName becomes the name looked up last.
CUser* FindLoginAccount(const std::string& name, const std::string& localAddress, std::string& loginName) {
  loginName = name + "@" + localAddress;
  if (CUser* user = CUser::FindUser(loginName, KIND_USER)) return user;
  loginName = name;
  return CUser::FindUser(loginName, KIND_USER);
}

// Users from this address, the asking one included; connections that never asked for an account
// do not count.
long SessionsFrom(const CFtpServer& server, const std::string& address) {
  long count = 0;
  server.ForEachSession([&](const CCntrSock& other) {
    if (other.IsCounted() && other.Peer().m_RemoteAddress == address) ++count;
  });
  return count;
}

// The refusals that follow binding the account; each one ends the session. The counts compared
// include this session, so a maximum of N admits N.
bool AdmitsAccount(CCntrSock& session, const CUser& user) {
  const COptions& options = Options();
  const CFtpServer& server = session.Server();
  bool sysadmin = user.IsSysadmin();
  if (options.m_CkNoLogin && !sysadmin) {
    session.CloseWithReply(421, "System is currently closed.[sysmsg4.txt]\nControl connection closed.");
    return false;
  }
  // The anonymous switches hold for administrators too.
  if (IsAnonymous(user)) {
    if (options.m_CkNoAnon) {
      session.CloseWithReply(421, "Anonymous access not allowed.[sysmsg5.txt]\nControl connection closed.");
      return false;
    }
    if (server.AnonymousUsersOnline() > options.m_CkMaxAnon) {
      session.CloseWithReply(421, "No more anonymous logins allowed. Control connection closed.");
      return false;
    }
  }
  if (!sysadmin && static_cast<long long>(server.UsersOnline()) > options.m_CkMaxUsers) {
    session.CloseWithReply(421, "No more users allowed.[sysmsg6.txt]\nControl connection closed.");
    return false;
  }
  long perIpLimit = sysadmin ? 0 : user.GetMaxLoginsPerIp();
  if (perIpLimit > 0 && SessionsFrom(server, session.Peer().m_RemoteAddress) > perIpLimit) {
    session.CloseWithReply(421, "No more users allowed on your IP.[sysmsg6.txt]\nControl connection closed.");
    return false;
  }
  if (!user.IsBelowLoginLimit() && !sysadmin) {
    session.CloseWithReply(421, "No more connections allowed in your class/group/account \nControl connection closed.");
    return false;
  }
  if (!user.IsLoginPermitted()) {
    session.CloseWithReply(421, "No logins allowed for your usergroup.[sysmsg8.txt]\nControl connection closed.");
    return false;
  }
  return true;
}

// The end of every refused PASS that does not leave the client another try.
void ClosePasswordRefused(CCntrSock& session) {
  session.SendCtrlMsg(EXPAND_NORMAL, 421, "Password not accepted. Closing control connection.");
  session.MarkQuitting();
  session.Destroy();
}

// A refused PASS is answered after a wait that doubles with each refusal in a row on the session,
// from half a second up to four, so guessing on one connection costs seconds per guess. The
// session reads nothing meanwhile, and the main thread goes on serving everyone else.
constexpr unsigned kFirstRefusalDelayMs = 500;
constexpr unsigned kLongestRefusalDelayMs = 4000;

unsigned RefusalDelayMs(int refusalsInRow) {
  unsigned delay = kFirstRefusalDelayMs;
  for (int i = 1; i < refusalsInRow && delay < kLongestRefusalDelayMs; ++i) delay *= 2;
  return std::min(delay, kLongestRefusalDelayMs);
}

// How a refused PASS ends: decided (and counted) when it is refused, answered after the wait.
enum class ERefusal { NoAccount, WrongPassword, LimitPassed };

void AnswerRefusal(CCntrSock& session, ERefusal refusal) {
  switch (refusal) {
    case ERefusal::NoAccount:
      session.Log(LC_SECURITY, "Illegal userid. Login refused.");
      ClosePasswordRefused(session);
      return;
    case ERefusal::WrongPassword:
      session.SendCtrlMsg(EXPAND_NORMAL, 530, "Password not accepted.");
      session.Log(LC_SECURITY, "Wrong password. Login refused.");
      session.SetState(SS_PRELOGIN);
      session.BindAccount(nullptr);  // the record may be gone from here on
      session.ResumeInput();
      return;
    case ERefusal::LimitPassed:
      ClosePasswordRefused(session);
      return;
  }
}

void RefuseLater(CCntrSock& session, ERefusal refusal) {
  ++session.Binding().m_FailedPasswords;
  session.HoldInput();
  session.Server().DelayedReplies().Schedule(session.UserHandle(), RefusalDelayMs(session.Binding().m_FailedPasswords),
                                             [refusal](CCntrSock& s) { AnswerRefusal(s, refusal); });
}

void LogIn(CCntrSock& session, CUser& user, const std::string& password) {
  session.Binding().m_FailedPasswords = 0;
  user.ResetFailedSequence();
  if (user.IsEmailPassword()) session.SetDisplayName(session.Binding().m_LoginName, password);
  PathResult home;
  if (!GetPath(&user, user.GetHomePath(), "/", FA_CHDIR, true, home)) {
    session.Log(LC_WARNING, "No access to home directory. Login refused!");
    session.CloseWithReply(421, "Permission denied to home directory.");
    return;
  }
  session.Directory().m_CurrentLocal = home.m_LocalPath;
  session.Directory().m_Current = home.m_ClientPath;
  session.Binding().m_LoginTime = std::time(nullptr);
  user.RegisterLogin(session.Binding().m_LoginTime);
  session.Transfer().m_Type = 0;
  session.SetState(SS_IDLE);
  session.Server().EndPreLogin(session);
  session.Log(LC_LOGIN, "User from " + session.Peer().m_RemoteAddress + " logged in");
  // The greetings lead the login reply.
  session.DeliverMessage(user.GetGreetings());
  session.SendCtrlMsg(EXPAND_NORMAL, 230, "[$dirmsg][sysmsg1.txt]User logged in, proceed.");
}

// PASS after the comparison: log in, or count the failure and answer it later.
void FinishPasswordCheck(CCntrSock& session, CUser& user, const std::string& password, bool matches) {
  if (matches) {
    LogIn(session, user, password);
    session.ResumeInput();
    return;
  }
  user.RegisterFailedLogin();
  int32_t sequenceLimit = user.GetFailLimitSequence();
  int32_t totalLimit = user.GetFailLimitTotal();
  bool sequencePassed = sequenceLimit > 0 && user.GetFailedSequence() > sequenceLimit;
  bool totalPassed = totalLimit > 0 && user.GetFailedTotal() > totalLimit;
  if (!sequencePassed && !totalPassed) {
    RefuseLater(session, ERefusal::WrongPassword);
    return;
  }
  // Disabled at once, so other sessions guessing on the same account are stopped too.
  if (totalPassed) {
    user.SetLoginPermission(LOGIN_DENIED);
    session.Log(LC_SECURITY, "User account disabled. Failed login count has exeeded limit.");
  }
  RefuseLater(session, ERefusal::LimitPassed);
}

// PASS from the password check on; USER continues here at once for an account without password.
// A hashed password goes to the password worker and the session waits for its answer.
void CheckPasswordAndLogIn(CCntrSock& session, CUser& user, std::string password) {
  if (std::optional<std::string> hash = user.PasswordHashToCheck()) {
    uint32_t check = session.Server().PasswordWorker().Start(session.UserHandle(), password, std::move(*hash));
    if (check == 0) {
      session.Log(LC_ERROR, "CheckPasswordAndLogIn(): Unable to start the password check.");
      session.SendCtrlMsg(EXPAND_NORMAL, 451, "Server error.");
      return;
    }
    session.Binding().m_PasswordCheck = check;
    session.HoldInput();
    return;
  }
  bool matches = user.CheckPassword(password, ClientHostText(session));
  FinishPasswordCheck(session, user, password, matches);
}

}  // namespace

void OnUser(CCntrSock& session, const std::string& parameter) {
  if (parameter.size() >= LOGIN_MAX_TEXT) {
    session.Log(LC_SECURITY, "Possible attack detected (Invalid userID). Shutting down connection.");
    session.CloseWithReply(451, "Buffer overflow. Shutting down connection.");
    return;
  }
  if (session.State() != SS_PRELOGIN) {
    session.SendCtrlMsg(EXPAND_NORMAL, 530, "Already logged in. New useraccount denied.");
    return;
  }
  std::string name = TheAliasFile().Resolve(parameter, platform::GetTickCount64());
  if (name.find('@') != std::string::npos) {
    session.SendCtrlMsg(EXPAND_NORMAL, 530, "Illegal Username.");
    return;
  }
  CUser* user = FindLoginAccount(name, session.Peer().m_LocalAddress, session.Binding().m_LoginName);
  if (user) {
    session.BindAccount(std::make_unique<CUserAccount>(*user));
    // Counted once per session, whatever later refuses the login.
    if (IsAnonymous(*user)) session.Server().CountAnonymous(session);
    if (!IsIpAllowedForUser(*user, session.Peer().m_RemoteAddress)) {
      session.Log(LC_SECURITY, "Login rejected due to banned IP address.");
      session.BindAccount(nullptr);
      user = nullptr;
    }
  }
  // A session counts as a user from here, not from its connection: silent connections must not
  // take the places of the users.
  if (user) session.Server().CountUser(session);
  if (user && !AdmitsAccount(session, *user)) return;
  // An unknown name gets the prompt of a password account, so names cannot be probed.
  if (user && user->IsEmailPassword())
    session.SendCtrlMsg(EXPAND_NORMAL, 331, "User name okay. Give your full Email address as password.");
  else if (!user || user->IsPasswordRequired())
    session.SendCtrlMsg(EXPAND_NORMAL, 331, "User name okay, Need password.");
  session.SetState(SS_LOGIN);
  session.SetDisplayName(session.Binding().m_LoginName);
  if (user && TakesNoPassword(*user)) CheckPasswordAndLogIn(session, *user, parameter);
}

void OnPass(CCntrSock& session, const std::string& parameter) {
  if (parameter.size() >= LOGIN_MAX_TEXT) {
    session.Log(LC_SECURITY, "Possible attack detected (Invalid password). Shutting down connection.");
    ClosePasswordRefused(session);
    return;
  }
  CUser* user = session.User();
  if (!user) {
    RefuseLater(session, ERefusal::NoAccount);
    return;
  }
  session.Binding().m_PasswordGiven = parameter;
  CheckPasswordAndLogIn(session, *user, parameter);
}

void ContinuePass(CCntrSock& session, bool matches) {
  CUser* user = session.User();
  if (!user) {
    session.ResumeInput();
    return;
  }
  FinishPasswordCheck(session, *user, session.Binding().m_PasswordGiven, matches);
}

void OnQuit(CCntrSock& session, const std::string&) {
  session.SetState(SS_QUITTING);
  session.CloseWithReply(221, "[sysmsg2.txt]Goodbye. Control connection closed.");
}
