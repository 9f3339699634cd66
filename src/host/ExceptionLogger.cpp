// The outer half of every host entry point.
#include "host/ExceptionLogger.h"

#include <atomic>

#include "host/Log.h"
#include "platform/Clock.h"

namespace {
std::atomic<unsigned> g_PauseMs{1000};
}

void SetExceptionPauseMs(unsigned ms) { g_PauseMs = ms; }

void LogException(const char* sourceUnit, int line, const char* handlerName, const char* extraText) {
  try {
    CLog* log = TheLog();
    if (!log) return;
    log->Logf(LC_ERROR, "*** CAUGHT UNKNOWN EXCEPTION from module %s (%s) file %s line %d",
              handlerName ? handlerName : "(NULL)", extraText ? extraText : "(NULL)",
              sourceUnit ? sourceUnit : "(NULL)", line);
    platform::SleepMs(g_PauseMs);
  } catch (...) {
    // The logger must never be the second failure.
  }
}
