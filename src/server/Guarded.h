// The outer half of the server's entry points: any exception is logged under the handler's name as
// coming from the server's own module, and the event counts as handled.
#pragma once
#include "host/ExceptionLogger.h"

#define FTP_GUARDED(handlerName, work)              \
  do {                                              \
    try {                                           \
      work;                                         \
    } catch (...) {                                 \
      LogException("CFtp", __LINE__, handlerName, nullptr); \
    }                                               \
  } while (0)
