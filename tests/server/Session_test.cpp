// Sessions in process, over real loopback sockets: the paths that need a session state or an
// account that only later commands (USER, PASS) can give a client, and the send-queue bound.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "accounts/PasswordHash.h"
#include "accounts/User.h"
#include "accounts/UserDbFile.h"
#include "platform/AsyncSocket.h"
#include "platform/File.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/Reactor.h"
#include "server/CntrSock.h"
#include "server/DataSock.h"
#include "server/FtpServer.h"
#include "server/XmitFile.h"
#include "server/PasswordWorker.h"

namespace {

// Every wait is bounded by 400 rounds of 25 ms, about ten seconds, after which a test fails
// instead of hanging.
constexpr int kMaxRounds = 400;
constexpr int kRoundMs = 25;

// Test-side client that appends every received byte to m_Received and records the close. Clearing
// m_Reading leaves data unread, so the kernel's queues fill.
class CClient : public CAsyncSocket {
 public:
  using CAsyncSocket::CAsyncSocket;
  std::string m_Received;
  bool m_Closed = false;
  bool m_Reading = true;

 protected:
  void OnReceive(int) override {
    if (!m_Reading) return;
    char buffer[4096];
    int got = Receive(buffer, sizeof buffer);
    if (got > 0) m_Received.append(buffer, static_cast<size_t>(got));
  }
  void OnClose(int) override { m_Closed = true; }
};

// Account stub with fixed ratios and totals: download ratio 3, upload ratio 1, 4 files and 400 KB
// up, and 6 files and 100 KB down. Only the fields tests change are members.
class CFakeAccount : public ISessionAccount {
 public:
  std::string Name() const override { return m_Name; }
  std::string ClassName() const override { return m_Class; }
  // Sysadmin rights follow the class name alone, compared exactly, so a test can switch them by
  // editing m_Class.
  bool IsSysadmin() const override { return m_Class == "Sysadmin"; }
  long TimeLimitMinutes() const override { return m_TimeLimitMinutes; }
  long IdleLimitMinutes() const override { return m_IdleLimitMinutes; }
  int RatioMode() const override { return m_RatioMode; }
  ERatioUnit RatioUnit() const override { return m_Unit; }
  long DownloadRatio() const override { return 3; }
  long UploadRatio() const override { return 1; }
  int64_t UploadedFiles() const override { return 4; }
  int64_t DownloadedFiles() const override { return 6; }
  int64_t UploadedKbytes() const override { return 400; }
  int64_t DownloadedKbytes() const override { return 100; }
  // Always fails, so no name is resolved through the stub.
  bool ResolveInDirectory(const std::string&, const std::string&, std::string&) const override { return false; }

  // The [$user] macro shows only the part before the @, "bob", as AccountMacrosReadTheBoundAccount
  // expects.
  std::string m_Name = "bob@example.org";
  std::string m_Class = "User";
  long m_TimeLimitMinutes = 0;
  long m_IdleLimitMinutes = 0;
  int m_RatioMode = 2;
  ERatioUnit m_Unit = ERatioUnit::Files;
};

class SessionTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the test, and made the working directory. The old
  // directory is saved for TearDown.
  void SetUp() override {
    m_OldDir = platform::GetCurrentDirectory();
    m_Dir = std::filesystem::temp_directory_path() /
            ("zarn-session-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(m_Dir);
    ASSERT_TRUE(platform::SetCurrentDirectory(m_Dir.string()));
    m_Server = std::make_unique<CFtpServer>(m_Reactor);
    // A port the kernel handed out as free may be taken by a client of a test running beside
    // this one before the server binds it; another port is tried then.
    bool online = false;
    for (int attempt = 0; attempt < 20 && !online; ++attempt) {
      m_Port = FreePort();
      online = m_Server->GoOnline(m_Port);
    }
    ASSERT_TRUE(online);
  }
  void TearDown() override {
    // Clients go before the server, and CUser::FreeAll drops users AddLoginUser made, so none
    // carry into the next test. The working directory is restored before its folder is removed.
    m_Clients.clear();
    m_Server.reset();
    CUser::FreeAll();
    platform::SetCurrentDirectory(m_OldDir);
    std::filesystem::remove_all(m_Dir);
  }

  // Binds a throwaway loopback socket to port 0 and reads back the port the kernel chose. It
  // returns 0 if either the bind or reading the name fails.
  static int FreePort() {
    CReactor reactor;
    CAsyncSocket probe(reactor);
    std::string address;
    unsigned port = 0;
    if (!probe.Create(0, "127.0.0.1", 0) || !probe.GetSockName(address, port)) return 0;
    return static_cast<int>(port);
  }

  template <typename Done>
  bool RunUntil(Done done) {
    // done() is checked once more after the loop, so a condition first met in the last round still
    // counts.
    for (int round = 0; round < kMaxRounds && !done(); ++round) m_Reactor.RunOnce(kRoundMs);
    return done();
  }

  // Connects, reads the greeting and returns the client.
  CClient& Connect() {
    // Clients are held through unique_ptr, so the returned reference stays valid as the vector
    // grows with later connections.
    m_Clients.push_back(std::make_unique<CClient>(m_Reactor));
    CClient& client = *m_Clients.back();
    EXPECT_TRUE(client.Create(0, "", FD_ALL_EVENTS));
    client.Connect("127.0.0.1", static_cast<unsigned>(m_Port));
    // The greeting may carry earlier continuation lines; only its final line is checked.
    EXPECT_TRUE(ReadReply(client).ends_with("220 Please enter your user name.\r\n"));
    return client;
  }

  // The text up to and including the next final reply line ("ddd " ... CR LF).
  std::string ReadReply(CClient& client) {
    size_t end = std::string::npos;
    RunUntil([&] {
      size_t start = 0;
      for (;;) {
        size_t lineEnd = client.m_Received.find("\r\n", start);
        if (lineEnd == std::string::npos) return false;
        // A line whose fourth character is a space is a final reply line; "ddd-" continuation
        // lines are stepped over. For "200- a\r\n200 b\r\n" the first line is skipped and end
        // lands after the second CR LF.
        if (lineEnd - start >= 4 && client.m_Received[start + 3] == ' ') {
          end = lineEnd + 2;
          return true;
        }
        start = lineEnd + 2;
      }
    });
    // No final line within the round limit gives a marker string, so the comparison fails with a
    // readable value and the buffer is left as it was.
    if (end == std::string::npos) return "<no reply>";
    std::string reply = client.m_Received.substr(0, end);
    // The consumed reply is erased, so the next call starts at the following reply.
    client.m_Received.erase(0, end);
    return reply;
  }

  std::string Command(CClient& client, const std::string& line) {
    client.Send(line.data(), static_cast<int>(line.size()));
    return ReadReply(client);
  }

  // Handles count from 1 in connection order, which is why tests name their sessions Session(1),
  // Session(2).
  CCntrSock& Session(uint32_t handle) {
    CCntrSock* session = m_Server->FindSession(handle);
    EXPECT_NE(session, nullptr);
    return *session;
  }

  // The stub account is handed to the session, and the state is set to SS_IDLE, skipping USER and
  // PASS. The returned reference lets a test change the account later.
  CFakeAccount& BindAccount(CCntrSock& session) {
    auto account = std::make_unique<CFakeAccount>();
    CFakeAccount& ref = *account;
    session.BindAccount(std::move(account));
    session.SetState(SS_IDLE);
    return ref;
  }

  // A committed user over the built-in records, whose root and home is the test's folder, with a
  // stored password as a database file may hold it.
  CUser* AddLoginUser(const std::string& name, const std::string& password, int32_t type) {
    // Drive C maps to the root, so the test folder's POSIX path has a Windows form for the path
    // record.
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
    // Built-in records are created only once; a non-null FirstDefault shows they already exist.
    if (!CUser::FirstDefault()) CUserDbFile::CreateBuiltIns();
    CUser* user = CUser::CreateUser(name, KIND_USER);
    user->m_Security.m_Password = password;
    user->m_Security.m_PasswordType = type;
    SStoredPathFields root;
    root.m_Root = root.m_Home = root.m_Mapping = root.m_Recursive = root.m_Read = root.m_List = 1;
    // A folder with no Windows form gets an empty path here.
    user->m_Paths.InsertStored(CDriveTable::Instance().ToWindowsPath(m_Dir.string()).value_or(""), "", root);
    // The user is committed and all users resolved before the test connects and logs in as this
    // user.
    user->Commit();
    CUser::ResolveAll();
    return user;
  }

  CReactor m_Reactor;
  std::unique_ptr<CFtpServer> m_Server;
  std::vector<std::unique_ptr<CClient>> m_Clients;
  std::filesystem::path m_Dir;
  std::string m_OldDir;
  int m_Port = 0;
};

TEST_F(SessionTest, HandlesAreNeverReusedAndCountsFollowSessions) {
  CClient& first = Connect();
  Connect();
  // Connections wait for their login; they become users when they ask for an account.
  EXPECT_EQ(m_Server->UsersOnline(), 0u);
  EXPECT_EQ(m_Server->PreLoginCount(), 2u);
  // Counting the same session twice still makes it one user, so three calls leave UsersOnline at
  // 2.
  m_Server->CountUser(Session(1));
  m_Server->CountUser(Session(1));
  m_Server->CountUser(Session(2));
  EXPECT_EQ(m_Server->UsersOnline(), 2u);
  first.Close();
  EXPECT_TRUE(RunUntil([&] { return m_Server->FindSession(1) == nullptr; }));
  // Closing session 1 lowers both the user count and the pre-login count.
  EXPECT_EQ(m_Server->UsersOnline(), 1u);
  EXPECT_EQ(m_Server->PreLoginCount(), 1u);
  Connect();
  // The next connection gets handle 3, not the freed 1, while the session count is back to 2.
  EXPECT_NE(m_Server->FindSession(3), nullptr);
  EXPECT_EQ(m_Server->SessionCount(), 2u);
}

TEST_F(SessionTest, LoggedInSessionGetsSequenceAndParameterRefusals) {
  CClient& client = Connect();
  // SS_IDLE lets commands through without an account, so the steps show sequence and parameter
  // checks instead of login refusals.
  Session(1).SetState(SS_IDLE);
  const struct {
    const char* m_Line;
    const char* m_Reply;
  } steps[] = {
      {"RNTO b\r\n", "503 Bad sequence of commands.\r\n"},
      {"RNFR a\r\n", "550 Permission denied.\r\n"},  // no account: no path resolves
      {"NOOP\r\n", "200 Command okay.\r\n"},
      {"RNTO b\r\n", "503 Bad sequence of commands.\r\n"},
      {"RNFR a\r\n", "550 Permission denied.\r\n"},
      {"RNTO b\r\n", "550 Permission denied.\r\n"},  // passed the check: directly after RNFR
      {"PWD x\r\n", "501 This command does not take parameters.\r\n"},
      {"RETR\r\n", "501 This command require a paremeter.\r\n"},
      {"SITE LN a b\r\n", "502 Command not implemented.\r\n"},
      {"SITE WHO\r\n", "550 Restricted command. Permission denied.\r\n"},  // no account
  };
  for (const auto& step : steps) EXPECT_EQ(Command(client, step.m_Line), step.m_Reply) << step.m_Line;
}

TEST_F(SessionTest, ConnectionThatNeverLogsInIsClosedFiveMinutesAfterConnecting) {
  CClient& waiting = Connect();
  CClient& user = Connect();
  const std::time_t start = std::time(nullptr);
  BindAccount(Session(2));
  // Ending pre-login for session 2 takes it out of the five-minute check, so only session 1 can
  // expire.
  m_Server->EndPreLogin(Session(2));
  // Times are passed in, so no waiting is needed: start + 299 is just under five minutes, and
  // session 1 stays.
  m_Server->ExpirePreLoginSessions(start + 299);
  // A command now and then keeps a session active but does not make its connection younger.
  EXPECT_EQ(Command(waiting, "NOOP\r\n"), "200 Command okay.\r\n");
  EXPECT_NE(m_Server->FindSession(1), nullptr);
  // start + 302 is past five minutes from connecting, though a NOOP came in between, so session 1
  // gets 421 and is closed.
  m_Server->ExpirePreLoginSessions(start + 302);
  EXPECT_EQ(ReadReply(waiting), "421 Login idletime limit of 5 minutes expired. Goodbye.\r\n");
  EXPECT_TRUE(RunUntil([&] { return waiting.m_Closed; }));
  EXPECT_EQ(m_Server->FindSession(1), nullptr);
  EXPECT_EQ(m_Server->PreLoginCount(), 0u);
  EXPECT_EQ(Command(user, "NOOP\r\n"), "200 Command okay.\r\n");
}

TEST_F(SessionTest, SitePermissionFollowsTheAccountsClass) {
  CClient& client = Connect();
  CFakeAccount& account = BindAccount(Session(1));
  EXPECT_EQ(Command(client, "SITE WHO\r\n"), "502 Command not implemented.\r\n");
  EXPECT_EQ(Command(client, "SITE SHUTDOWN\r\n"), "550 Restricted command. Permission denied.\r\n");
  EXPECT_EQ(Command(client, "SITE HELP\r\n"), "550 Restricted command. Permission denied.\r\n");
  EXPECT_EQ(Command(client, "SITE ICON\r\n"), "550 Restricted command. Permission denied.\r\n");
  // Before this, only WHO passes the permission check. As Sysadmin, SHUTDOWN passes with its name
  // matched regardless of case, but HELP is still refused. An empty class then refuses MSG.
  account.m_Class = "Sysadmin";
  EXPECT_EQ(Command(client, "SITE shutdown\r\n"), "502 Command not implemented.\r\n");
  EXPECT_EQ(Command(client, "SITE HELP\r\n"), "550 Restricted command. Permission denied.\r\n");
  account.m_Class = "";
  EXPECT_EQ(Command(client, "SITE MSG hi\r\n"), "550 Restricted command. Permission denied.\r\n");
}

TEST_F(SessionTest, ExpiredTimeLimitClosesTheSession) {
  CClient& client = Connect();
  CCntrSock& session = Session(1);
  BindAccount(session).m_TimeLimitMinutes = 1;
  EXPECT_EQ(Command(client, "NOOP\r\n"), "200 Command okay.\r\n");
  // Backdating the login by 61 seconds puts the session past its one-minute limit, which the next
  // command's arrival then checks.
  session.Binding().m_LoginTime = std::time(nullptr) - 61;
  EXPECT_EQ(Command(client, "NOOP\r\n"), "421 Time limit of 1 minutes expired. Goodbye.\r\n");
  EXPECT_TRUE(RunUntil([&] { return client.m_Closed; }));
  EXPECT_EQ(m_Server->FindSession(1), nullptr);
  EXPECT_EQ(m_Server->UsersOnline(), 0u);
}

TEST_F(SessionTest, AccountMacrosReadTheBoundAccount) {
  CClient& client = Connect();
  CCntrSock& session = Session(1);
  const std::string text = "[$user] [$credit] [$ulctype] [$idletime] [$ulcounttrash] [$udrestrictions]";
  session.SendCtrlMsg(0, 200, text);
  // Without an account, [$user] shows "username" and each account macro shows "unavailable".
  EXPECT_EQ(ReadReply(client), "200 username unavailable unavailable unavailable unavailable unavailable\r\n");
  CFakeAccount& account = BindAccount(session);
  session.SendCtrlMsg(0, 200, text);
  EXPECT_EQ(ReadReply(client), "200 bob 6 file(s) unlimited saved enabled\r\n");  // 3 x 4 - 1 x 6
  // Mode 1 turns [$ulcounttrash] to "trashed". The kbytes credit is taken from the session's
  // counters set below, while the files credit above used the account's file totals.
  account.m_RatioMode = 1;
  account.m_Unit = ERatioUnit::Kbytes;
  account.m_IdleLimitMinutes = 15;
  session.Counters().m_UploadedKbytes = 10;
  session.Counters().m_DownloadedKbytes = 50;
  session.SendCtrlMsg(0, 200, text + " [$ulcount] [$dlcount]");
  EXPECT_EQ(ReadReply(client), "200 bob -20 Kb 15 trashed enabled 10 50\r\n");  // 3 x 10 - 1 x 50
  // Mode 0 makes the credit unlimited and the restrictions disabled; the undefined unit shows as
  // "*disabled".
  account.m_RatioMode = 0;
  account.m_Unit = ERatioUnit::Undefined;
  session.SendCtrlMsg(0, 200, "[$credit] [$ulctype] [$udrestrictions]");
  EXPECT_EQ(ReadReply(client), "200 unlimited *disabled disabled\r\n");
}

TEST_F(SessionTest, CurrentDirectoryMacroNeedsAnAccount) {
  CClient& client = Connect();
  CCntrSock& session = Session(1);
  session.SendCtrlMsg(0, 257, "\"[$curdir]\"");
  EXPECT_EQ(ReadReply(client), "257 \"\"\r\n");
  // This 205-character directory shows "unavailable" while no account is bound. With one bound, it
  // comes out as "*" plus 128 characters, none from the "/pub/" start.
  session.Directory().m_Current = "/pub/" + std::string(200, 'd');
  session.SendCtrlMsg(0, 257, "\"[$curdir]\"");
  EXPECT_EQ(ReadReply(client), "257 \"unavailable\"\r\n");
  BindAccount(session);
  session.SendCtrlMsg(0, 257, "\"[$curdir]\"");
  EXPECT_EQ(ReadReply(client), "257 \"*" + std::string(128, 'd') + "\"\r\n");
}

TEST_F(SessionTest, PendingMessagesLeadTheNextReplyAndStayRaw) {
  CClient& client = Connect();
  // The message's [sysmsg0.txt] and [$user] stay unexpanded, and its lines lead the next reply as
  // continuation lines, only once.
  Session(1).DeliverMessage("Message from: 00002 bob \n[sysmsg0.txt] [$user]\n");
  EXPECT_EQ(Command(client, "NOOP\r\n"),
            "200- Message from: 00002 bob \r\n200- [sysmsg0.txt] [$user]\r\n200 Command okay.\r\n");
  EXPECT_EQ(Command(client, "NOOP\r\n"), "200 Command okay.\r\n");
}

TEST_F(SessionTest, ChatModeDeliversAtOnceWithTheChatCode) {
  CClient& client = Connect();
  CCntrSock& session = Session(1);
  // In chat mode a message goes out at once, under code 290 with the usual hyphen rules. With code
  // 0 its lines are sent bare.
  session.SetChatMode(true, 290);
  session.DeliverMessage("Message from: x\nhello [there]\n");
  EXPECT_EQ(ReadReply(client), "290- Message from: x\r\n290 hello [there]\r\n");
  session.SetChatMode(true, 0);
  session.DeliverMessage("bare\n");
  EXPECT_TRUE(RunUntil([&] { return client.m_Received == "bare\r\n"; }));
}

TEST_F(SessionTest, ClientThatNeverReadsIsClosedOnceItsRepliesPassTheBound) {
  CClient& client = Connect();
  Session(1).SetSendBufferSize(4096);
  client.m_Reading = false;
  // The kernel takes megabytes into a loopback receive queue before the server's own queue starts
  // to grow.
  int sent = 0;
  // Sending stops once the session is gone or a send comes up short, since the unread replies fill
  // the queues toward the session's bound.
  for (; sent < 100000 && m_Server->FindSession(1) != nullptr; ++sent) {
    if (client.Send("HELP\r\n", 6) != 6) break;
    // Two zero-wait rounds per command let the server read the command and write its reply before
    // the next is sent.
    m_Reactor.RunOnce(0);
    m_Reactor.RunOnce(0);
  }
  EXPECT_TRUE(RunUntil([&] { return m_Server->FindSession(1) == nullptr; })) << sent << " commands";
  // More than 100 commands must get through first, so a session closed within the first few
  // commands fails the test.
  EXPECT_GT(sent, 100);
}

TEST_F(SessionTest, GoingOfflineSends421ToEverySession) {
  CClient& first = Connect();
  CClient& second = Connect();
  m_Server->CountUser(Session(2));
  EXPECT_FALSE(m_Server->GoOffline(false));  // users online: the operator's default answer is No
  EXPECT_TRUE(m_Server->IsOnline());
  // With true the server goes offline despite the counted user; every session, counted or not,
  // gets 421 and is closed.
  EXPECT_TRUE(m_Server->GoOffline(true));
  EXPECT_FALSE(m_Server->IsOnline());
  for (CClient* client : {&first, &second}) {
    EXPECT_EQ(ReadReply(*client), "421 Server is going offline. Control connection closed.\r\n");
    EXPECT_TRUE(RunUntil([&] { return client->m_Closed; }));
  }
  EXPECT_EQ(m_Server->SessionCount(), 0u);
  EXPECT_EQ(m_Server->UsersOnline(), 0u);
  EXPECT_TRUE(m_Server->GoOffline(false));  // already off line
}

TEST_F(SessionTest, PassiveTransferWhoseConnectionNeverComesLetsGoOfItsFile) {
  CClient& client = Connect();
  CCntrSock& session = Session(1);
  BindAccount(session);
  const std::string path = platform::GetCurrentDirectory() + "\\held.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(path, "held"));
  const struct {
    const char* m_What;
    bool m_Download;
  } cases[] = {{"download", true}, {"upload over the file", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_What);
    ASSERT_TRUE(Command(client, "PASV\r\n").starts_with("227 "));
    ASSERT_FALSE(session.DataPath().Sockets().empty());
    // The connect timeout is cut to 100 ms, so the data connection that never comes fails quickly.
    session.DataPath().Sockets().front()->SetConnectTimeoutMs(100);
    if (c.m_Download)
      ASSERT_TRUE(StartDownload(session, path, 4));
    else
      ASSERT_TRUE(StartUpload(session, path, EUploadMode::Replace));
    EXPECT_TRUE(ReadReply(client).starts_with("150 "));
    CFile other;
    EXPECT_FALSE(other.Open(path, CFile::modeWrite | CFile::shareDenyNone));  // held by the transfer
    // After the timeout the session answers 425 and drops its data socket, so the file is free
    // again.
    EXPECT_EQ(ReadReply(client), "425 Can't open data connection.\r\n");
    EXPECT_TRUE(session.DataPath().Sockets().empty());
    // The file opens for writing and still reads "held": the replace upload did not write over it,
    // and no upload temporary file is left behind.
    EXPECT_TRUE(other.Open(path, CFile::modeWrite | CFile::shareDenyNone));
    other.Close();
    std::string content;
    ASSERT_TRUE(platform::ReadWholeFile(path, content));
    EXPECT_EQ(content, "held");
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir))
      EXPECT_FALSE(entry.path().filename().string().starts_with(UPLOAD_TEMP_PREFIX));
  }
}

// A database written before empty passwords were refused may still hold one: the account then
// takes no password at all, the empty PASS least of all.
TEST_F(SessionTest, EmptyStoredPasswordLetsNobodyIn) {
  AddLoginUser("bob", "", PASSWORD_PLAIN);
  CClient& client = Connect();
  // Each attempt starts over with USER; no password, an empty one and a non-empty one are all
  // refused.
  for (const char* pass : {"PASS\r\n", "PASS \r\n", "PASS x\r\n"}) {
    EXPECT_EQ(Command(client, "USER bob\r\n"), "331 User name okay, Need password.\r\n");
    EXPECT_EQ(Command(client, pass), "530 Password not accepted.\r\n") << pass;
  }
}

TEST_F(SessionTest, HashedPasswordIsCheckedAwayAndASessionThatLeftIsForgotten) {
  AddLoginUser("bob", *CPasswordHash::Make("Secret"), PASSWORD_HASH);
  CClient& leaving = Connect();
  EXPECT_EQ(Command(leaving, "USER bob\r\n"), "331 User name okay, Need password.\r\n");
  // The password goes out and the client closes before the answer. Its check may still be running,
  // yet the next client logs in, and the worker is left with nothing outstanding.
  leaving.Send("PASS Secret\r\n", 13);
  leaving.Close();
  EXPECT_TRUE(RunUntil([&] { return m_Server->FindSession(1) == nullptr; }));
  CClient& client = Connect();
  EXPECT_EQ(Command(client, "USER bob\r\n"), "331 User name okay, Need password.\r\n");
  EXPECT_EQ(Command(client, "PASS Secret\r\n"), "230 User logged in, proceed.\r\n");
  EXPECT_EQ(Command(client, "NOOP\r\n"), "200 Command okay.\r\n");
  EXPECT_EQ(m_Server->PasswordWorker().Outstanding(), 0u);
  EXPECT_EQ(Command(client, "PASS secret\r\n"), "530 Password not accepted.\r\n");  // exact, case too
}

TEST_F(SessionTest, GoOnlineFailsWhenOnlineOrThePortIsTaken) {
  // A second GoOnline on an online server fails but leaves it ONLINE.
  EXPECT_FALSE(m_Server->GoOnline(m_Port));
  EXPECT_EQ(m_Server->StatusText(), "ONLINE");
  CFtpServer second(m_Reactor);
  // A second server on the same port fails to bind, reports ERROR and stays offline.
  EXPECT_FALSE(second.GoOnline(m_Port));
  EXPECT_EQ(second.StatusText(), "ERROR");
  EXPECT_FALSE(second.IsOnline());
}

}  // namespace
