// CAsyncSocket over real loopback connections: accept, connect, send readiness, close and reset
// notifications, error numbers, and the host helpers.
#include "platform/AsyncSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinsockError.h"

namespace {

using namespace platform;

// Records every notification as "name error" and reads m_ReadChunk bytes per OnReceive
// (0: leaves the data waiting).
class CTestSocket : public CAsyncSocket {
 public:
  explicit CTestSocket(CReactor& reactor) : CAsyncSocket(reactor) {}

  std::vector<std::string> m_Log;
  std::string m_Received;
  int m_ReadChunk = 65536;
  std::function<void()> m_AcceptAction;
  std::function<void()> m_ReceiveAction;

  int Count(const std::string& entry) const {
    int n = 0;
    for (const auto& item : m_Log) n += item == entry ? 1 : 0;
    return n;
  }
  int ReadOnce(int chunk) {
    std::string buf(static_cast<size_t>(chunk), '\0');
    int n = Receive(buf.data(), chunk);
    if (n > 0) m_Received.append(buf, 0, static_cast<size_t>(n));
    return n;
  }

 protected:
  void OnAccept(int err) override {
    Note("accept", err);
    if (m_AcceptAction) m_AcceptAction();
  }
  void OnReceive(int err) override {
    Note("receive", err);
    if (m_ReadChunk > 0) ReadOnce(m_ReadChunk);
    if (m_ReceiveAction) m_ReceiveAction();
  }
  void OnSend(int err) override { Note("send", err); }
  void OnClose(int err) override { Note("close", err); }
  void OnConnect(int err) override { Note("connect", err); }

 private:
  void Note(const char* what, int err) { m_Log.push_back(std::string(what) + " " + std::to_string(err)); }
};

std::string Pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i % 251);
  return text;
}

// A reactor with a listener on 127.0.0.1; sockets using it are declared after it.
struct SLoopback {
  // Runs rounds until the condition holds or three seconds have passed.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      m_Reactor.RunOnce(10);
    }
    return true;
  }
  // A few rounds for notifications that must not come.
  void RunIdle() {
    for (int i = 0; i < 3; ++i) m_Reactor.RunOnce(15);
  }
  unsigned StartListener(long events = FD_ALL_EVENTS) {
    std::string address;
    unsigned port = 0;
    EXPECT_TRUE(m_Listener.Create(0, "127.0.0.1", events));
    EXPECT_TRUE(m_Listener.Listen());
    EXPECT_TRUE(m_Listener.GetSockName(address, port));
    return port;
  }
  // Connects client to server through the listener, waits until both are send-ready, and clears
  // their logs.
  bool ConnectPair(CTestSocket& client, CTestSocket& server) {
    const unsigned port = StartListener();
    m_Listener.m_AcceptAction = [&] { EXPECT_TRUE(m_Listener.Accept(server)); };
    EXPECT_TRUE(client.Create());
    EXPECT_FALSE(client.Connect("127.0.0.1", port));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
    const bool ready = RunUntil([&] { return client.Count("send 0") == 1 && server.Count("send 0") == 1; });
    client.m_Log.clear();
    server.m_Log.clear();
    m_Listener.Close();
    return ready;
  }

  CReactor m_Reactor;
  CTestSocket m_Listener{m_Reactor};
};

class AsyncSocketTest : public ::testing::Test, protected SLoopback {};

TEST_F(AsyncSocketTest, AcceptAndConnectEachGiveOneSendReadyAndDataFlows) {
  const long mask = FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE;
  const unsigned port = StartListener(mask);
  CTestSocket server(m_Reactor), client(m_Reactor);
  m_Listener.m_AcceptAction = [&] { EXPECT_TRUE(m_Listener.Accept(server)); };
  ASSERT_TRUE(client.Create(0, "127.0.0.1"));
  EXPECT_FALSE(client.Connect("127.0.0.1", port));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);

  ASSERT_TRUE(RunUntil([&] { return server.Count("send 0") == 1 && client.Count("send 0") == 1; }));
  ASSERT_EQ(client.Send("hello", 5), 5);
  ASSERT_TRUE(RunUntil([&] { return server.m_Received == "hello"; }));
  RunIdle();

  EXPECT_EQ(m_Listener.m_Log, std::vector<std::string>{"accept 0"});
  EXPECT_EQ(client.m_Log, (std::vector<std::string>{"connect 0", "send 0"}));
  EXPECT_EQ(server.m_Log, (std::vector<std::string>{"send 0", "receive 0"}));
  EXPECT_EQ(server.EventMask(), mask);
  std::string peerAddress, clientAddress;
  unsigned peerPort = 0, clientPort = 0;
  ASSERT_TRUE(server.GetPeerName(peerAddress, peerPort));
  ASSERT_TRUE(client.GetSockName(clientAddress, clientPort));
  EXPECT_EQ(peerAddress, "127.0.0.1");
  EXPECT_EQ(peerAddress, clientAddress);
  EXPECT_EQ(peerPort, clientPort);
}

// Callers that arrive together are all taken in one round of the loop: on a busy host the loop
// runs seldom, and one accept per round let the kernel's queue of 128 overflow under a thousand
// sessions (callers then waited for retransmitted handshakes, some for good). No OnAccept comes
// once nobody waits, and an owner that does not accept is not asked again in the round.
TEST_F(AsyncSocketTest, EveryWaitingCallerIsOfferedInOneRound) {
  const unsigned port = StartListener(FD_ACCEPT);
  std::vector<std::unique_ptr<CTestSocket>> accepted;
  m_Listener.m_AcceptAction = [&] {
    accepted.push_back(std::make_unique<CTestSocket>(m_Reactor));
    EXPECT_TRUE(m_Listener.Accept(*accepted.back()));
  };
  constexpr int kCallers = 8;
  std::vector<int> callers;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kCallers; ++i) {
    callers.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(callers.back(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  }
  m_Reactor.RunOnce(1000);
  EXPECT_EQ(accepted.size(), static_cast<size_t>(kCallers));
  EXPECT_EQ(m_Listener.Count("accept 0"), kCallers);

  m_Listener.m_AcceptAction = nullptr;
  for (int i = 0; i < 2; ++i) {
    callers.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(callers.back(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
  }
  RunIdle();
  EXPECT_EQ(m_Listener.Count("accept 0"), kCallers + 1);
  for (int fd : callers) ::close(fd);
}

// The listener of the server selects FD_ACCEPT only and the session selects its events after
// Accept: the send readiness of the new connection must wait for that, not get lost.
TEST_F(AsyncSocketTest, SendReadyAfterAcceptWaitsUntilFdWriteIsSelected) {
  const unsigned port = StartListener(FD_ACCEPT);
  CTestSocket server(m_Reactor), client(m_Reactor);
  m_Listener.m_AcceptAction = [&] { EXPECT_TRUE(m_Listener.Accept(server)); };
  ASSERT_TRUE(client.Create());
  client.Connect("127.0.0.1", port);
  ASSERT_TRUE(RunUntil([&] { return server.IsOpen() && client.Count("send 0") == 1; }));
  RunIdle();
  EXPECT_TRUE(server.m_Log.empty());

  ASSERT_TRUE(server.AsyncSelect(FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE));
  ASSERT_TRUE(RunUntil([&] { return server.Count("send 0") == 1; }));
  RunIdle();
  EXPECT_EQ(server.m_Log, std::vector<std::string>{"send 0"});
}

// An accepted connection's first send readiness comes at the end of the round that accepted it;
// a socket closed or deleted before then must get none (and the second accept into the closed
// one must get its own, once).
TEST_F(AsyncSocketTest, FirstSendReadyAfterAcceptSkipsASocketClosedOrDeletedMeanwhile) {
  const unsigned port = StartListener(FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE);
  CTestSocket closed(m_Reactor), client(m_Reactor), second(m_Reactor);
  auto* deleted = new CTestSocket(m_Reactor);
  int accepts = 0;
  m_Listener.m_AcceptAction = [&] {
    ++accepts;
    if (accepts == 1) {
      ASSERT_TRUE(m_Listener.Accept(closed));
      closed.Close();
    } else if (accepts == 2) {
      ASSERT_TRUE(m_Listener.Accept(*deleted));
      delete deleted;
    } else {
      ASSERT_TRUE(m_Listener.Accept(closed));  // the closed object takes a new connection
    }
  };
  std::vector<std::unique_ptr<CTestSocket>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<CTestSocket>(m_Reactor));
    ASSERT_TRUE(clients.back()->Create());
    clients.back()->Connect("127.0.0.1", port);
    ASSERT_TRUE(RunUntil([&] { return accepts == i + 1; }));
  }
  ASSERT_TRUE(RunUntil([&] { return closed.Count("send 0") == 1; }));
  RunIdle();
  EXPECT_EQ(closed.m_Log, std::vector<std::string>{"send 0"});
  std::string address;
  unsigned peerPort = 0, clientPort = 0;
  ASSERT_TRUE(closed.GetPeerName(address, peerPort));
  ASSERT_TRUE(clients[2]->GetSockName(address, clientPort));
  EXPECT_EQ(peerPort, clientPort) << "the peer of the latest connection, not of the first";
}

TEST_F(AsyncSocketTest, ConnectToAClosedPortReportsRefusal) {
  CTestSocket probe(m_Reactor), client(m_Reactor);
  std::string address;
  unsigned port = 0;
  ASSERT_TRUE(probe.Create(0, "127.0.0.1"));
  ASSERT_TRUE(probe.GetSockName(address, port));
  probe.Close();  // bound but never listening: nobody answers there

  ASSERT_TRUE(client.Create());
  EXPECT_FALSE(client.Connect("127.0.0.1", port));
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK);
  ASSERT_TRUE(RunUntil([&] { return !client.m_Log.empty(); }));
  RunIdle();
  EXPECT_EQ(client.m_Log, std::vector<std::string>{"connect 10061"});
}

TEST_F(AsyncSocketTest, SendThatWouldBlockResumesOnTheNextSendReady) {
  CTestSocket server(m_Reactor), client(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, server));
  server.m_ReadChunk = 0;
  ASSERT_TRUE(client.SetSendBufferSize(4096));

  const std::string chunk = Pattern(65536);
  std::string sent;
  auto fill = [&] {
    for (int i = 0; i < 1000; ++i) {
      const int n = client.Send(chunk.data(), static_cast<int>(chunk.size()));
      if (n == SOCKET_ERROR) return CAsyncSocket::GetLastError();
      sent.append(chunk, 0, static_cast<size_t>(n));
    }
    return 0;
  };
  // Until the peer's receive window is full, data leaving our buffer makes room again and the one
  // OnSend that follows is right; once it is full, no OnSend may come while the peer reads nothing.
  bool saturated = false;
  for (int round = 0; round < 50 && !saturated; ++round) {
    ASSERT_EQ(fill(), WSAEWOULDBLOCK);
    const int before = client.Count("send 0");
    RunIdle();
    ASSERT_LE(client.Count("send 0"), before + 1) << "one send-ready per send that would block";
    saturated = client.Count("send 0") == before;
  }
  ASSERT_TRUE(saturated) << "send readiness kept coming while the peer read nothing";
  client.m_Log.clear();

  server.m_ReadChunk = 65536;
  server.ReadOnce(65536);  // a receive call re-enables OnReceive, which then drains the rest
  ASSERT_TRUE(RunUntil([&] { return client.Count("send 0") == 1; }));
  ASSERT_EQ(client.Send("tail", 4), 4);
  sent += "tail";
  ASSERT_TRUE(RunUntil([&] { return server.m_Received.size() == sent.size(); }));
  EXPECT_TRUE(server.m_Received == sent);
  RunIdle();
  EXPECT_EQ(client.Count("send 0"), 1);
}

struct SPeerCloseCase {
  const char* m_Name;
  std::string m_Unread;
  int m_ReadChunk;
};

TEST_F(AsyncSocketTest, PeerCloseComesOnceAfterTheUnreadData) {
  const SPeerCloseCase cases[] = {
      {"nothing unread", "", 16},
      {"a few bytes unread", "bye", 16},
      {"read in small pieces", Pattern(700), 7},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.m_Name);
    SLoopback loop;
    CTestSocket server(loop.m_Reactor), client(loop.m_Reactor);
    ASSERT_TRUE(loop.ConnectPair(client, server));
    server.m_ReadChunk = row.m_ReadChunk;

    if (!row.m_Unread.empty()) {
      ASSERT_EQ(client.Send(row.m_Unread.data(), static_cast<int>(row.m_Unread.size())),
                static_cast<int>(row.m_Unread.size()));
    }
    client.Close();
    ASSERT_TRUE(loop.RunUntil([&] { return server.Count("close 0") == 1; }));
    loop.RunIdle();

    EXPECT_EQ(server.m_Received, row.m_Unread);
    const size_t chunk = static_cast<size_t>(row.m_ReadChunk);  // every row reads at least one byte
    const size_t pieces = (row.m_Unread.size() + chunk - 1) / chunk;
    EXPECT_GE(static_cast<size_t>(server.Count("receive 0")), pieces);
    EXPECT_EQ(server.Count("close 0"), 1);
    EXPECT_EQ(server.m_Log.back(), "close 0") << "nothing after the close";
    char byte;
    EXPECT_EQ(server.Receive(&byte, 1), 0);
  }
}

TEST_F(AsyncSocketTest, ResetPeerReportsConnResetAndLaterSendsFailQuietly) {
  CTestSocket server(m_Reactor), client(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, server));
  const linger abortive{1, 0};
  ASSERT_EQ(::setsockopt(client.Handle(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
  client.Close();

  ASSERT_TRUE(RunUntil([&] { return !server.m_Log.empty(); }));
  RunIdle();
  EXPECT_EQ(server.m_Log, std::vector<std::string>{"close 10054"});

  // Neither call may raise SIGPIPE, which would end this test program.
  EXPECT_EQ(server.Send("x", 1), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAECONNRESET);
  char path[] = "/tmp/zarn-sendfile-XXXXXX";
  CFd file(::mkstemp(path));
  ASSERT_TRUE(file.IsValid());
  ::unlink(path);
  ASSERT_EQ(::write(file.Get(), "data", 4), 4);
  int64_t offset = 0;
  EXPECT_EQ(server.SendFile(file.Get(), &offset, 4), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAECONNRESET);
  EXPECT_EQ(offset, 0);
}

TEST_F(AsyncSocketTest, SendFileSendsFromTheOffsetAndAdvancesIt) {
  CTestSocket server(m_Reactor), client(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, server));
  char path[] = "/tmp/zarn-sendfile-XXXXXX";
  CFd file(::mkstemp(path));
  ASSERT_TRUE(file.IsValid());
  ::unlink(path);
  ASSERT_EQ(::write(file.Get(), "0123456789abcdef", 16), 16);

  int64_t offset = 4;
  EXPECT_EQ(client.SendFile(file.Get(), &offset, 8), 8);
  EXPECT_EQ(offset, 12);
  ASSERT_TRUE(RunUntil([&] { return server.m_Received.size() == 8; }));
  EXPECT_EQ(server.m_Received, "456789ab");
}

TEST_F(AsyncSocketTest, HalfClosedConnectionStillCarriesTheOtherDirection) {
  CTestSocket server(m_Reactor), client(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, server));
  ASSERT_TRUE(client.ShutDown(1));
  ASSERT_TRUE(RunUntil([&] { return server.Count("close 0") == 1; }));

  EXPECT_EQ(client.Send("x", 1), SOCKET_ERROR);
  EXPECT_EQ(CAsyncSocket::GetLastError(), WSAESHUTDOWN);
  ASSERT_EQ(server.Send("late", 4), 4);
  ASSERT_TRUE(RunUntil([&] { return client.m_Received == "late"; }));
}

TEST_F(AsyncSocketTest, EmptyEventMaskSilencesTheSocketUntilEventsAreSelectedAgain) {
  CTestSocket server(m_Reactor), client(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, server));
  ASSERT_TRUE(server.AsyncSelect(0));
  ASSERT_EQ(client.Send("data", 4), 4);
  client.Close();
  RunIdle();
  EXPECT_TRUE(server.m_Log.empty());

  ASSERT_TRUE(server.AsyncSelect(FD_READ | FD_CLOSE));
  ASSERT_TRUE(RunUntil([&] { return server.Count("close 0") == 1; }));
  EXPECT_EQ(server.m_Received, "data");
}

TEST_F(AsyncSocketTest, UnansweredReceiveNotificationIsNotRepeatedUntilTheOwnerReads) {
  CTestSocket server(m_Reactor), client(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, server));
  server.m_ReadChunk = 0;
  ASSERT_EQ(client.Send("abcdef", 6), 6);
  ASSERT_TRUE(RunUntil([&] { return server.Count("receive 0") == 1; }));
  RunIdle();
  EXPECT_EQ(server.Count("receive 0"), 1);

  EXPECT_EQ(server.ReadOnce(2), 2);
  ASSERT_TRUE(RunUntil([&] { return server.Count("receive 0") == 2; })) << "data remains after a read";
}

// Telnet clients send the "synch" of an abort as urgent data; read inline, its bytes reach the
// reader where they were sent. Without the option the urgent byte is taken out of the stream.
TEST_F(AsyncSocketTest, UrgentByteStaysInTheStreamOnlyWithOobInline) {
  for (bool inlineOn : {true, false}) {
    SCOPED_TRACE(inlineOn ? "inline" : "not inline");
    CTestSocket server(m_Reactor), client(m_Reactor);
    ASSERT_TRUE(ConnectPair(client, server));
    ASSERT_TRUE(server.SetOobInline(inlineOn));
    ASSERT_EQ(::send(client.Handle(), "\xFF\xF4\xFF\xF2", 4, MSG_OOB), 4);
    ASSERT_EQ(client.Send("ABOR\r\n", 6), 6);
    const std::string expected = inlineOn ? "\xFF\xF4\xFF\xF2" "ABOR\r\n" : "\xFF\xF4\xFF" "ABOR\r\n";
    ASSERT_TRUE(RunUntil([&] { return server.m_Received.size() >= expected.size(); })) << server.m_Received;
    RunIdle();
    EXPECT_EQ(server.m_Received, expected);
  }
}

TEST_F(AsyncSocketTest, SocketDeletedThroughDeferFromItsOwnCallbackGetsNoMoreCalls) {
  CTestSocket client(m_Reactor);
  auto* server = new CTestSocket(m_Reactor);
  ASSERT_TRUE(ConnectPair(client, *server));
  int receives = 0;
  bool deleted = false;
  server->m_ReceiveAction = [&] {
    ++receives;
    m_Reactor.Defer([&, server] {
      delete server;
      deleted = true;
    });
  };
  server->m_ReadChunk = 1;  // data stays, and the close follows: more events are due
  ASSERT_EQ(client.Send("xyz", 3), 3);
  client.Close();
  ASSERT_TRUE(RunUntil([&] { return deleted; }));
  RunIdle();
  EXPECT_EQ(receives, 1);
}

// A socket with nothing to report must let the loop sleep: level-style readiness that nobody
// consumes (a hangup, a writable socket nobody asked about) would turn the server into a busy loop.
TEST_F(AsyncSocketTest, LoopSleepsWhileNoSocketHasAnythingToReport) {
  struct SCase {
    const char* m_Name;
    std::function<void(CTestSocket& client, CTestSocket& server)> m_Setup;
  };
  const SCase cases[] = {
      {"idle connection", [](CTestSocket&, CTestSocket&) {}},
      {"unanswered receive notification",
       [](CTestSocket& client, CTestSocket& server) {
         server.m_ReadChunk = 0;
         client.Send("data", 4);
       }},
      {"peer closed behind unread data",
       [](CTestSocket& client, CTestSocket& server) {
         server.m_ReadChunk = 0;
         client.Send("data", 4);
         client.Close();
       }},
      {"orderly close reported, socket kept open", [](CTestSocket& client, CTestSocket&) { client.Close(); }},
      {"reset reported, socket kept open",
       [](CTestSocket& client, CTestSocket&) {
         const linger abortive{1, 0};
         ::setsockopt(client.Handle(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
         client.Close();
       }},
      {"both sides shut down",
       [](CTestSocket& client, CTestSocket& server) {
         client.ShutDown(2);
         server.ShutDown(1);
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.m_Name);
    SLoopback loop;
    CTestSocket server(loop.m_Reactor), client(loop.m_Reactor);
    ASSERT_TRUE(loop.ConnectPair(client, server));

    row.m_Setup(client, server);
    loop.RunIdle();  // lets the last notifications through
    const auto start = std::chrono::steady_clock::now();
    loop.m_Reactor.RunOnce(60);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  }
}

struct SFailureCase {
  const char* m_Name;
  // Makes one failing call; the fixture's listener is listening on `port`.
  std::function<bool(CReactor&, CTestSocket& listener, unsigned port)> m_Call;
  int m_Expected;
};

TEST_F(AsyncSocketTest, FailingCallsReportTheWinsockError) {
  const SFailureCase cases[] = {
      {"bind to a port in use",
       [](CReactor& r, CTestSocket&, unsigned port) { return CTestSocket(r).Create(port, "127.0.0.1"); },
       WSAEADDRINUSE},
      {"malformed address",
       [](CReactor& r, CTestSocket&, unsigned) {
         CTestSocket s(r);
         return s.Create() && s.Connect("300.1.2.3", 21);
       },
       WSAEINVAL},
      {"send before connecting",
       [](CReactor& r, CTestSocket&, unsigned) {
         CTestSocket s(r);
         return s.Create() && s.Send("x", 1) != SOCKET_ERROR;
       },
       WSAENOTCONN},
      {"shut down before connecting",
       [](CReactor& r, CTestSocket&, unsigned) {
         CTestSocket s(r);
         return s.Create() && s.ShutDown(1);
       },
       WSAENOTCONN},
      {"receive on a socket never created",
       [](CReactor& r, CTestSocket&, unsigned) {
         char byte;
         return CTestSocket(r).Receive(&byte, 1) != SOCKET_ERROR;
       },
       WSAENOTSOCK},
      {"accept with nothing waiting",
       [](CReactor& r, CTestSocket& listener, unsigned) {
         CTestSocket conn(r);
         return listener.Accept(conn);
       },
       WSAEWOULDBLOCK},
      {"accept into an open socket",
       [](CReactor& r, CTestSocket& listener, unsigned) {
         CTestSocket conn(r);
         return conn.Create() && listener.Accept(conn);
       },
       WSAEINVAL},
  };
  const unsigned port = StartListener();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.m_Name);
    CAsyncSocket::SetLastError(0);
    EXPECT_FALSE(row.m_Call(m_Reactor, m_Listener, port));
    EXPECT_EQ(CAsyncSocket::GetLastError(), row.m_Expected);
  }
}

TEST(HostNetworkHelpers, AnswerWithUsableValues) {
  in_addr parsed{};
  EXPECT_EQ(::inet_pton(AF_INET, LocalHostAddress().c_str(), &parsed), 1);
  EXPECT_FALSE(LocalHostName().empty());
  EXPECT_EQ(ReverseLookup("not an address"), "");

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  const long raised = RaiseOpenFileLimit();
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_GE(static_cast<rlim_t>(raised), before.rlim_cur);
  EXPECT_EQ(static_cast<rlim_t>(raised), after.rlim_cur);
}

}  // namespace
