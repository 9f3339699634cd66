// The session's data sockets and passive listener, kept in one place.
#include "server/DataPath.h"

#include <algorithm>

#include "server/DataSock.h"
#include "server/UserLSock.h"

CDataPath::CDataPath() = default;
CDataPath::~CDataPath() = default;

// The newest socket goes to the front, which is what makes Sockets() newest first.
CDataSock& CDataPath::Add(std::unique_ptr<CDataSock> data) {
  m_DataSocks.push_front(std::move(data));
  return *m_DataSocks.front();
}

// Matches by address and passes ownership to the caller. An unknown socket leaves the list
// unchanged.
std::unique_ptr<CDataSock> CDataPath::Take(const CDataSock& data) {
  auto it = std::find_if(m_DataSocks.begin(), m_DataSocks.end(), [&data](const auto& d) { return d.get() == &data; });
  if (it == m_DataSocks.end()) return nullptr;
  std::unique_ptr<CDataSock> taken = std::move(*it);
  m_DataSocks.erase(it);
  return taken;
}

CUserLSock& CDataPath::SetListener(std::unique_ptr<CUserLSock> listener) {
  // Replacing the unique_ptr deletes any listener held before.
  m_PassiveListener = std::move(listener);
  return *m_PassiveListener;
}

// A stale listener gets null and the current one stays. A match leaves m_PassiveListener empty.
std::unique_ptr<CUserLSock> CDataPath::TakeListener(const CUserLSock& listener) {
  if (m_PassiveListener.get() != &listener) return nullptr;
  return std::move(m_PassiveListener);
}
