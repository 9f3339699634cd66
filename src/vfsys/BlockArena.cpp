// Segments come zeroed from the allocator, so a block needs no clearing of its own.
#include "vfsys/BlockArena.h"

#include <cstring>

namespace {
constexpr size_t ALIGNMENT = alignof(std::max_align_t);
size_t RoundUp(size_t bytes) { return (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT; }
}  // namespace

void* CBlockArena::Alloc(size_t bytes) {
  size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  ++m_Allocations;
  if (size > SEGMENT_SIZE) {
    // An oversized block goes before the current segment, which stays the one being filled.
    auto big = std::make_unique<std::byte[]>(size);
    std::byte* block = big.get();
    m_Segments.insert(m_Segments.empty() ? m_Segments.end() : m_Segments.end() - 1, std::move(big));
    return block;
  }
  if (m_Used + size > SEGMENT_SIZE) {
    m_Segments.push_back(std::make_unique<std::byte[]>(SEGMENT_SIZE));
    m_Used = 0;
  }
  std::byte* block = m_Segments.back().get() + m_Used;
  m_Used += size;
  return block;
}

char* CBlockArena::CopyString(std::string_view text) {
  char* copy = static_cast<char*>(Alloc(text.size() + 1));
  std::memcpy(copy, text.data(), text.size());
  return copy;
}

void CBlockArena::Clear() {
  m_Segments.clear();
  m_Used = SEGMENT_SIZE;
  m_Allocations = 0;
}
