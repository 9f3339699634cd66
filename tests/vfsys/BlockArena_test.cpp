#include "vfsys/BlockArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsZeroed(const void* block, size_t bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Blocks never overlap, come zeroed, and fill 8192-byte segments before a new one is taken.
TEST(CBlockArena, HandsOutZeroedDisjointBlocksFromSegments) {
  CBlockArena arena;
  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 200; ++i) {
    auto* block = static_cast<unsigned char*>(arena.Alloc(100));
    ASSERT_TRUE(IsZeroed(block, 100)) << i;
    std::memset(block, 0xA5, 100);  // a later block must not see this
    blocks.push_back(block);
  }
  EXPECT_EQ(arena.AllocationCount(), 200u);
  // 100 bytes take 112 with alignment: 73 per segment, so 200 blocks need 3 segments.
  EXPECT_EQ(arena.SegmentCount(), 3u);
  for (unsigned char* block : blocks) EXPECT_EQ(block[0], 0xA5);
}

TEST(CBlockArena, StringsAreTerminatedCopies) {
  CBlockArena arena;
  std::string source = "C:\\ftp\\pub";
  char* copy = arena.CopyString(source);
  source[0] = 'X';
  EXPECT_STREQ(copy, "C:\\ftp\\pub");
  EXPECT_STREQ(arena.CopyString(""), "");
}

// A block larger than a segment must not run past a shared segment, and the segment being
// filled keeps taking small blocks afterwards.
TEST(CBlockArena, OversizedBlockGetsItsOwnSegmentAndClearFreesAll) {
  CBlockArena arena;
  char* small = static_cast<char*>(arena.Alloc(16));
  auto* big = static_cast<unsigned char*>(arena.Alloc(3 * CBlockArena::SEGMENT_SIZE));
  EXPECT_TRUE(IsZeroed(big, 3 * CBlockArena::SEGMENT_SIZE));
  std::memset(big, 0xFF, 3 * CBlockArena::SEGMENT_SIZE);
  char* next = static_cast<char*>(arena.Alloc(16));
  EXPECT_EQ(next, small + 16);
  EXPECT_EQ(arena.SegmentCount(), 2u);

  arena.Clear();
  EXPECT_EQ(arena.SegmentCount(), 0u);
  EXPECT_EQ(arena.AllocationCount(), 0u);
  EXPECT_TRUE(IsZeroed(arena.Alloc(64), 64));
}

}  // namespace
