// Hands out zeroed blocks and strings from 8192-byte segments and frees them all in one step, for
// data whose parts all die together (one listing request, one tree). Knows nothing of what it holds.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

// Owned by one user at a time; not thread-safe. Objects placed in it are never destroyed one by
// one, so only trivially destructible types may be placed.
class CBlockArena {
 public:
  static constexpr size_t SEGMENT_SIZE = 8192;

  CBlockArena() = default;
  CBlockArena(const CBlockArena&) = delete;
  CBlockArena& operator=(const CBlockArena&) = delete;

  // A zeroed block of `bytes`, aligned for any scalar. A block larger than a segment gets a
  // segment of its own rather than running past the end of a shared one.
  void* Alloc(size_t bytes);
  // A NUL-terminated copy.
  char* CopyString(std::string_view text);
  template <typename T>
  T* New() {
    static_assert(std::is_trivially_destructible_v<T>, "the arena never runs destructors");
    static_assert(alignof(T) <= alignof(std::max_align_t), "the arena aligns for scalars only");
    return new (Alloc(sizeof(T))) T();
  }
  // Frees every block at once.
  void Clear();

  size_t SegmentCount() const { return m_Segments.size(); }
  size_t AllocationCount() const { return m_Allocations; }

 private:
  std::vector<std::unique_ptr<std::byte[]>> m_Segments;
  size_t m_Used = SEGMENT_SIZE;  // in the last segment of SEGMENT_SIZE; full before the first
  size_t m_Allocations = 0;
};
