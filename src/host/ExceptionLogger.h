// Every entry point the host calls (socket notifications, timer, posted messages) is an outer
// handler that only catches and logs, around an inner one that works. The outer handler logs the
// exception in category E and returns as if the event was handled. A handler that fails again and
// again must neither flood the log nor stall the event thread that every session shares, so each
// handler writes at most one line a second; the failures held back are counted and reported with
// the handler's next line, or by ReportHeldBackExceptions once the second has passed.
#pragma once
#include <cstdint>

// Any thread. Swallows any failure of its own. Does nothing while there is no log.
void LogException(const char* sourceUnit, int line, const char* handlerName, const char* extraText);

// Writes the count line of every handler whose held-back failures are due; called by the
// one-second timer so that a burst that stopped is still reported.
void ReportHeldBackExceptions();

// Runs `work`; any exception is logged under `handlerName` as coming from this file and line.
#define ZARN_GUARDED(handlerName, extraText, work)                    \
  do {                                                                \
    try {                                                             \
      work;                                                           \
    } catch (...) {                                                   \
      LogException(__FILE__, __LINE__, handlerName, extraText);       \
    }                                                                 \
  } while (0)

// The monotonic milliseconds the throttle reads; tests set their own clock, null restores it.
void SetExceptionClock(uint64_t (*nowMs)());
