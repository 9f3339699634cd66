// Both tables change together, so an address's count is always the number of its entries.
#include "server/PreLoginSessions.h"

void CPreLoginSessions::Add(uint32_t userHandle, const std::string& address, std::time_t connected) {
  if (!m_Sessions.emplace(userHandle, SEntry{address, connected}).second) return;
  ++m_PerAddress[address];
}

void CPreLoginSessions::Remove(uint32_t userHandle) {
  auto it = m_Sessions.find(userHandle);
  if (it == m_Sessions.end()) return;
  auto count = m_PerAddress.find(it->second.m_Address);
  if (count != m_PerAddress.end() && --count->second <= 0) m_PerAddress.erase(count);
  m_Sessions.erase(it);
}

int CPreLoginSessions::CountFrom(const std::string& address) const {
  auto it = m_PerAddress.find(address);
  return it == m_PerAddress.end() ? 0 : it->second;
}

std::vector<uint32_t> CPreLoginSessions::ConnectedBefore(std::time_t deadline) const {
  std::vector<uint32_t> handles;
  // The oldest come first; the walk stops at the first that is young enough, so a timer tick
  // costs nothing for the sessions that still have time.
  for (const auto& [handle, entry] : m_Sessions) {
    if (entry.m_Connected >= deadline) break;
    handles.push_back(handle);
  }
  return handles;
}
