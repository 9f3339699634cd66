// The transfer history of a session is bounded and keeps its newest whole lines.
#include "server/TransferHistory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Line(int n) { return "Get C:\\pub\\file" + std::to_string(n) + " 1 bytes, 0.001 Kb/sec\r\n"; }

TEST(TransferHistory, KeepsTheNewestLinesInOrder) {
  CTransferHistory history;
  history.Add(Line(0));
  history.Add(Line(1));
  EXPECT_EQ(history.Text(), Line(0) + Line(1));
  for (int n = 2; n < 1000; ++n) history.Add(Line(n));
  EXPECT_EQ(history.LineCount(), CTransferHistory::MAX_LINES);
  std::string expected;
  for (int n = 1000 - static_cast<int>(CTransferHistory::MAX_LINES); n < 1000; ++n) expected += Line(n);
  EXPECT_EQ(history.Text(), expected);
}

}  // namespace
