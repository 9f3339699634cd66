// What TYPE, STRU and MODE leave behind in the session: a refused or informative parameter must
// not change the transfer type (the replies themselves are checked end to end).
#include "server/TransferParameters.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Reactor.h"
#include "server/CntrSock.h"
#include "server/FtpServer.h"

namespace {

// Members are built in declaration order, so the reactor exists before the server that takes it,
// and both exist before the session that takes them.
class TransferParametersTest : public ::testing::Test {
 protected:
  CReactor m_Reactor;
  CFtpServer m_Server{m_Reactor};
  CCntrSock m_Session{m_Reactor, m_Server, 1};
};

// Each case starts the session at m_From and expects m_After. "A T", a bare "A ", any "L", "E" and
// an empty parameter leave the type where it was, and "L 8" keeps ASCII as well as binary.
TEST_F(TransferParametersTest, TypeChangesTheTransferTypeOnlyWhenItAnswersWithAType) {
  struct {
    const char* m_Parameter;
    int m_From;
    int m_After;
  } const kCases[] = {
      {"I", TT_ASCII_NON_PRINT, TT_BINARY},     {"i", TT_ASCII_NON_PRINT, TT_BINARY},
      {"A", TT_BINARY, TT_ASCII_NON_PRINT},     {"A N", TT_BINARY, TT_ASCII_NON_PRINT},
      {"a", TT_BINARY, TT_ASCII_NON_PRINT},     {"A T", TT_BINARY, TT_BINARY},
      {"A ", TT_BINARY, TT_BINARY},             {"L 8", TT_BINARY, TT_BINARY},
      {"L 8", TT_ASCII_NON_PRINT, TT_ASCII_NON_PRINT}, {"L 7", TT_BINARY, TT_BINARY},
      {"E", TT_BINARY, TT_BINARY},              {"", TT_BINARY, TT_BINARY},
  };
  for (const auto& c : kCases) {
    // Set afresh for each case, so no case depends on what the one before it left.
    m_Session.Transfer().m_Type = c.m_From;
    OnType(m_Session, c.m_Parameter);
    EXPECT_EQ(m_Session.Transfer().m_Type, c.m_After) << '"' << c.m_Parameter << "\" from " << c.m_From;
  }
}

TEST_F(TransferParametersTest, StruAndModeKeepTheirOnlyValues) {
  m_Session.Transfer().m_Structure = 1;
  m_Session.Transfer().m_Mode = TM_BLOCK;
  // A lowercase "f" leaves the structure at 1 and "B" leaves block mode. Below, "F" sets 0 and a
  // lowercase "s" sets stream mode.
  OnStru(m_Session, "f");
  OnMode(m_Session, "B");
  EXPECT_EQ(m_Session.Transfer().m_Structure, 1);
  EXPECT_EQ(m_Session.Transfer().m_Mode, TM_BLOCK);
  OnStru(m_Session, "F");
  OnMode(m_Session, "s");
  EXPECT_EQ(m_Session.Transfer().m_Structure, 0);
  EXPECT_EQ(m_Session.Transfer().m_Mode, TM_STREAM);
}

}  // namespace
