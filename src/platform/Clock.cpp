// Tick counts from the monotonic clock, sleeping, thread ids and broken-down times.
#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <time.h>

namespace platform {

namespace {
std::atomic<uint64_t> g_NextThreadId{1};
}  // namespace

uint64_t GetTickCount64() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void SleepMs(unsigned ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

uint64_t CurrentThreadId() {
  // Handed out on first use, never reused: a lock owner recorded by id cannot be mistaken for a
  // later thread, as kernel thread ids can be.
  thread_local const uint64_t id = g_NextThreadId.fetch_add(1, std::memory_order_relaxed);
  return id;
}

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::tm UtcTime(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace platform
