// The "PASV Port Range" text and the round robin over it.
#include "server/PassivePorts.h"

#include <gtest/gtest.h>

#include <set>

TEST(ParsePortRange, ReadsBothFormsAndNamesEachProblem) {
  struct Case {
    const char* text;
    unsigned low, high;  // 0, 0: no range
    const char* problem;
  };
  const Case cases[] = {
      {"", 0, 0, ""},
      {"   ", 0, 0, ""},
      {"30000-30999", 30000, 30999, ""},
      {" 30000 - 30999 ", 30000, 30999, ""},
      {"30000 30999", 30000, 30999, ""},
      {"40000-40000", 40000, 40000, ""},
      {"1-20", 1, 20, ""},
      {"65535-65535", 65535, 65535, ""},
      {"30000", 0, 0, "it is not two port numbers LOW-HIGH"},
      {"30000-", 0, 0, "it is not two port numbers LOW-HIGH"},
      {"-30000", 0, 0, "it is not two port numbers LOW-HIGH"},
      {"30000-30999x", 0, 0, "it is not two port numbers LOW-HIGH"},
      {"30000,30999", 0, 0, "it is not two port numbers LOW-HIGH"},
      {"30000-30999-31000", 0, 0, "it is not two port numbers LOW-HIGH"},
      {"0-100", 0, 0, "ports lie within 1-65535"},
      {"60000-70000", 0, 0, "ports lie within 1-65535"},
      {"99999999999999999999-1", 0, 0, "ports lie within 1-65535"},
      {"31000-30000", 0, 0, "the first port is above the last"},
      {"2000-2200", 0, 0, "it holds the control port 2121"},
      {"2121-2121", 0, 0, "it holds the control port 2121"},
      {"2122-2200", 2122, 2200, ""},
  };
  for (const Case& c : cases) {
    // The problem text is seeded with a stale value, so the check proves ParsePortRange writes it
    // on every call, down to the empty text on success.
    std::string problem = "stale";
    std::optional<SPortRange> range = ParsePortRange(c.text, 2121, problem);
    EXPECT_EQ(problem, c.problem) << c.text;
    // A low port of 0 in the table means no range is expected; no valid range can start at 0, so
    // the marker never collides with a real one.
    ASSERT_EQ(range.has_value(), c.low != 0) << c.text;
    if (!range) continue;
    EXPECT_EQ(range->m_Low, c.low) << c.text;
    EXPECT_EQ(range->m_High, c.high) << c.text;
  }
}

TEST(PassivePorts, WalksTheWholeRangeOnceThenRepeats) {
  CPassivePorts ports;
  ports.Configure("30000-30004", 21);
  EXPECT_EQ(ports.Attempts(), 5u);
  std::set<unsigned> seen;
  unsigned first = ports.Next();
  unsigned previous = first;
  seen.insert(first);
  for (int i = 1; i < 5; ++i) {
    unsigned port = ports.Next();
    // Each step is the previous port plus one, wrapping from 30004 back to 30000, wherever in the
    // range the first call began.
    EXPECT_EQ(port, previous == 30004 ? 30000u : previous + 1);
    seen.insert(previous = port);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(ports.Next(), first);
}

TEST(PassivePorts, AnUnusableRangeLeavesTheServersOwnChoice) {
  CPassivePorts ports;
  // The control port 21 lies inside 21-40, so the range is refused. The test then expects 64
  // attempts and a port within 32768-60999 instead of one from the text.
  ports.Configure("21-40", 21);
  EXPECT_EQ(ports.Attempts(), 64u);
  unsigned port = ports.Next();
  EXPECT_GE(port, 32768u);
  EXPECT_LE(port, 60999u);
}
