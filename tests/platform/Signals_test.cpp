// The process's broken-pipe setting: without it, a write to a vanished client ends the server.
#include "platform/Signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace {

TEST(Signals, AWriteToAPipeNobodyReadsFailsInsteadOfEndingTheProcess) {
  platform::IgnoreBrokenPipes();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  errno = 0;
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

}  // namespace
