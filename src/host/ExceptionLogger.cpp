// The outer half of every host entry point, with one throttle per handler name. Handler names are
// literals of the program, so the table stays small.
#include "host/ExceptionLogger.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "host/Log.h"
#include "host/LogThrottle.h"
#include "platform/Clock.h"

namespace {

// Atomic so that a test can swap the clock while other threads read it; null means the platform's
// tick count is used.
std::atomic<uint64_t (*)()> g_Clock{nullptr};

// One mutex guards both the map and every throttle inside it, so Admit and TakeDue never run at
// the same time.
struct SThrottles {
  std::mutex m_Guard;
  std::map<std::string, CLogThrottle> m_ByHandler;
};

// A function-local static, so the table exists on first use, whichever thread logs first.
SThrottles& Throttles() {
  static SThrottles throttles;
  return throttles;
}

uint64_t NowMs() {
  uint64_t (*clock)() = g_Clock;
  return clock ? clock() : platform::GetTickCount64();
}

void LogHeldBack(CLog& log, const std::string& handler, uint64_t count) {
  log.Logf(LC_ERROR, "LogException(): %llu more exceptions from module %s were not logged.",
           static_cast<unsigned long long>(count), handler.c_str());
}

}  // namespace

void SetExceptionClock(uint64_t (*nowMs)()) { g_Clock = nowMs; }

void LogException(const char* sourceUnit, int line, const char* handlerName, const char* extraText) {
  try {
    CLog* log = TheLog();
    if (!log) return;
    // A null name maps to "(NULL)", so every unnamed handler shares a single throttle.
    const std::string handler = handlerName ? handlerName : "(NULL)";
    SThrottles& throttles = Throttles();
    std::lock_guard<std::mutex> hold(throttles.m_Guard);
    uint64_t heldBack = 0;
    // operator[] creates the handler's throttle the first time the handler is seen. A count held
    // back by the throttle is written before the new line, so the count comes first in the log.
    if (!throttles.m_ByHandler[handler].Admit(NowMs(), heldBack)) return;
    if (heldBack > 0) LogHeldBack(*log, handler, heldBack);
    log->Logf(LC_ERROR, "*** CAUGHT UNKNOWN EXCEPTION from module %s (%s) file %s line %d", handler.c_str(),
              extraText ? extraText : "(NULL)", sourceUnit ? sourceUnit : "(NULL)", line);
  } catch (...) {
    // The logger must never be the second failure.
  }
}

void ReportHeldBackExceptions() {
  try {
    CLog* log = TheLog();
    if (!log) return;
    SThrottles& throttles = Throttles();
    std::lock_guard<std::mutex> hold(throttles.m_Guard);
    // A single reading of the clock serves the whole pass, so every throttle is judged against the
    // same instant.
    const uint64_t now = NowMs();
    for (auto& [handler, throttle] : throttles.m_ByHandler)
      if (uint64_t due = throttle.TakeDue(now)) LogHeldBack(*log, handler, due);
  } catch (...) {
  }
}
