// Owns one OS descriptor and closes it; move-only, so every handle has exactly one owner.
#pragma once
#include <utility>

class CFd {
 public:
  CFd() noexcept = default;
  explicit CFd(int fd) noexcept : m_Fd(fd) {}
  CFd(CFd&& other) noexcept : m_Fd(std::exchange(other.m_Fd, -1)) {}
  CFd& operator=(CFd&& other) noexcept;
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  ~CFd();

  int Get() const noexcept { return m_Fd; }
  bool IsValid() const noexcept { return m_Fd >= 0; }
  int Release() noexcept { return std::exchange(m_Fd, -1); }
  void Reset(int fd = -1) noexcept;

 private:
  int m_Fd = -1;
};
