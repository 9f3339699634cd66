// The signal numbers checked against the host's, and the process's broken-pipe setting.
#include "platform/Signals.h"

#include <signal.h>

namespace platform {

static_assert(SIGNAL_HANGUP == SIGHUP);
static_assert(SIGNAL_INTERRUPT == SIGINT);
static_assert(SIGNAL_USER1 == SIGUSR1);
static_assert(SIGNAL_USER2 == SIGUSR2);
static_assert(SIGNAL_TERMINATE == SIGTERM);

void IgnoreBrokenPipes() {
  // Once per process: every socket asks for it when made, and a small transfer must not pay a
  // system call for it each time.
  static const bool s_Ignored = [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGPIPE, &action, nullptr) == 0;
  }();
  (void)s_Ignored;
}

}  // namespace platform
