// The data side of a session: active or passive mode with the last PORT text, the passive
// listener, and the data sockets, newest first. Owned by its session; main server thread only.
// The containers change only through these verbs, so the cap on data sockets holds everywhere.
#pragma once
#include <cstddef>
#include <list>
#include <memory>
#include <string>

class CDataSock;
class CUserLSock;

class CDataPath {
 public:
  // Transfers of one session may overlap, but one client must not hold hundreds of descriptors.
  static constexpr size_t MAX_DATA_SOCKETS = 4;

  CDataPath();
  ~CDataPath();
  CDataPath(const CDataPath&) = delete;
  CDataPath& operator=(const CDataPath&) = delete;

  bool HasRoom() const { return m_DataSocks.size() < MAX_DATA_SOCKETS; }
  // The data sockets, newest first.
  const std::list<std::unique_ptr<CDataSock>>& Sockets() const { return m_DataSocks; }
  // Puts a new data socket at the head; the caller checked HasRoom.
  CDataSock& Add(std::unique_ptr<CDataSock> data);
  // Takes a data socket out of the list; null when it is not there.
  std::unique_ptr<CDataSock> Take(const CDataSock& data);

  CUserLSock* Listener() const { return m_PassiveListener.get(); }
  CUserLSock& SetListener(std::unique_ptr<CUserLSock> listener);
  // Takes the listener out; null unless it is the session's current one.
  std::unique_ptr<CUserLSock> TakeListener(const CUserLSock& listener);

  bool m_Passive = false;
  std::string m_PortText;         // the last accepted PORT parameter

 private:
  std::list<std::unique_ptr<CDataSock>> m_DataSocks;
  std::unique_ptr<CUserLSock> m_PassiveListener;
};
