// Time and thread helpers of the host: tick counts from the monotonic clock, sleeping, thread ids.
#pragma once
#include <cstdint>
#include <ctime>

namespace platform {

// Milliseconds of the monotonic clock, wrapping at 32 bits (every 49.7 days): callers take
// differences in uint32_t, which stay right across the wrap.
uint32_t GetTickCount();
uint64_t GetTickCount64();
void SleepMs(unsigned ms);
// A process-unique, non-zero number for the calling thread (0 means "no thread").
uint64_t CurrentThreadId();
// Local broken-down time of a Unix time, thread-safe.
std::tm LocalTime(std::time_t t);
std::tm UtcTime(std::time_t t);

}  // namespace platform
