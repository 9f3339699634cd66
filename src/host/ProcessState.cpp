/*
 * Hands out the one process-wide SProcessState, default-built on first call.
 */
#include "host/ProcessState.h"

SProcessState& ProcessState() {
  static SProcessState state;
  return state;
}
