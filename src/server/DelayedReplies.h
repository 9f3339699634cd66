// Replies a session gets later: a refused PASS is answered after a wait (LoginCommands). Each entry
// names its session by user handle and runs only when that session is still there; a session that
// left meanwhile just drops it. One reactor timer, armed for the earliest entry while any wait, and
// the server's one-second tick as a back-up when no timer could be made. Owned by the server; main
// server thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

class CCntrSock;
class CFtpServer;
class CReactor;

class CDelayedReplies {
 public:
  using Reply = std::function<void(CCntrSock& session)>;

  CDelayedReplies(CReactor& reactor, CFtpServer& server);
  ~CDelayedReplies();  // drops what still waits
  CDelayedReplies(const CDelayedReplies&) = delete;
  CDelayedReplies& operator=(const CDelayedReplies&) = delete;

  // Runs `reply` on the session with this handle delayMs from now, if it is still there then.
  // Entries due at the same moment run in the order they were scheduled.
  void Schedule(uint32_t userHandle, unsigned delayMs, Reply reply);
  // Runs every entry that is due; the timer calls it, and so does the server's tick.
  void RunDue();
  size_t Waiting() const { return m_Entries.size(); }

 private:
  struct SEntry {
    uint32_t m_UserHandle = 0;
    Reply m_Reply;
  };

  void Arm();
  void OnTimer();

  CReactor& m_Reactor;
  CFtpServer& m_Server;
  std::multimap<uint64_t, SEntry> m_Entries;  // by due time (monotonic milliseconds)
  int m_TimerId = 0;
  uint64_t m_ArmedFor = 0;  // the due time the timer waits for
};
