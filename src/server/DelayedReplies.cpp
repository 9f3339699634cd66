// The reactor's timers are periodic; this one is removed each time it fires and made again for the
// next due entry, so no timer runs while nothing waits.
#include "server/DelayedReplies.h"

#include "platform/Clock.h"
#include "platform/Reactor.h"
#include "server/CntrSock.h"
#include "server/FtpServer.h"
#include "server/Guarded.h"

CDelayedReplies::CDelayedReplies(CReactor& reactor, CFtpServer& server) : m_Reactor(reactor), m_Server(server) {}

CDelayedReplies::~CDelayedReplies() {
  if (m_TimerId) m_Reactor.RemoveTimer(m_TimerId);
}

void CDelayedReplies::Schedule(uint32_t userHandle, unsigned delayMs, Reply reply) {
  m_Entries.emplace(platform::GetTickCount64() + delayMs, SEntry{userHandle, std::move(reply)});
  Arm();
}

void CDelayedReplies::RunDue() {
  uint64_t now = platform::GetTickCount64();
  while (!m_Entries.empty() && m_Entries.begin()->first <= now) {
    SEntry entry = std::move(m_Entries.begin()->second);
    m_Entries.erase(m_Entries.begin());
    CCntrSock* session = m_Server.FindSession(entry.m_UserHandle);
    if (!session || session->IsGone()) continue;
    FTP_GUARDED("CDelayedReplies::RunDue", entry.m_Reply(*session));
  }
  Arm();
}

void CDelayedReplies::Arm() {
  if (m_Entries.empty()) {
    if (m_TimerId) m_Reactor.RemoveTimer(m_TimerId);
    m_TimerId = 0;
    return;
  }
  uint64_t due = m_Entries.begin()->first;
  if (m_TimerId && m_ArmedFor == due) return;
  if (m_TimerId) m_Reactor.RemoveTimer(m_TimerId);
  uint64_t now = platform::GetTickCount64();
  unsigned waitMs = due > now ? static_cast<unsigned>(due - now) : 1;
  // No timer (no descriptor left): the server's one-second tick runs the entries instead.
  m_TimerId = m_Reactor.AddTimer(waitMs, [this] { OnTimer(); });
  m_ArmedFor = due;
}

void CDelayedReplies::OnTimer() {
  m_Reactor.RemoveTimer(m_TimerId);
  m_TimerId = 0;
  RunDue();
}
