// The sessions that have not logged in yet: how many there are, how many from each client address,
// and which have waited longest. A crowd of such connections must not take the places of users,
// so the accept path caps them and the timer closes them a fixed time after they connected.
// Owned by CFtpServer; main server thread only.
#pragma once
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CPreLoginSessions {
 public:
  void Add(uint32_t userHandle, const std::string& address, std::time_t connected);
  // Does nothing for a handle that is not held (logged in already, or never added).
  void Remove(uint32_t userHandle);
  size_t Count() const { return m_Sessions.size(); }
  int CountFrom(const std::string& address) const;
  // The handles of the sessions that connected before `deadline`, oldest first.
  std::vector<uint32_t> ConnectedBefore(std::time_t deadline) const;

 private:
  struct SEntry {
    std::string m_Address;
    std::time_t m_Connected = 0;
  };
  // Handles grow with every connection, so handle order is the order of connection.
  std::map<uint32_t, SEntry> m_Sessions;
  std::unordered_map<std::string, int> m_PerAddress;
};
