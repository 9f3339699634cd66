// Every entry point the host calls (socket notifications, timer, posted messages) is an outer
// handler that only catches and logs, around an inner one that works. The outer handler logs the
// exception in category E, waits a second (a failing handler must not spin) and returns as if the
// event was handled.
#pragma once

// Swallows any failure of its own. Does nothing while there is no log.
void LogException(const char* sourceUnit, int line, const char* handlerName, const char* extraText);

// Runs `work`; any exception is logged under `handlerName` as coming from this file and line.
#define ZARN_GUARDED(handlerName, extraText, work)                    \
  do {                                                                \
    try {                                                             \
      work;                                                           \
    } catch (...) {                                                   \
      LogException(__FILE__, __LINE__, handlerName, extraText);       \
    }                                                                 \
  } while (0)

// Seconds the outer handler waits after logging; tests shorten it.
void SetExceptionPauseMs(unsigned ms);
