/*
 * Builds minimal shell link files in memory and checks that CShellLink::ParseTarget returns the
 * local base path joined with the suffix. It also checks that ParseTarget refuses bytes that are
 * empty, short, of another class, unterminated, or whose sizes and flags disagree.
 * PathResolver_test.cpp uses MakeShellLink to put shortcut files on disk.
 */
#include "accounts/ShellLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Builds a shell link whose LinkInfo carries a local base path and a suffix.
std::string MakeShellLink(const std::string& base, const std::string& suffix, bool withIdList = true) {
  // Appends v as four bytes, least significant first.
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string b;
  u32(b, 0x4C);
  const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.append(reinterpret_cast<const char*>(clsid), 16);
  // Bit 0x1 goes with the id list written below, and bit 0x2 with the LinkInfo. The refusal test
  // clears 0x2 to make a link without LinkInfo.
  u32(b, withIdList ? 0x3 : 0x2);  // LinkFlags
  u32(b, 0x10);                    // target attributes
  // Zero-fills the header up to 0x4C bytes, the size written at its start.
  b.resize(0x4C, '\0');
  if (withIdList) {
    // The id list is a 2-byte size of 4 followed by 4 bytes, 6 bytes in all.
    b += '\x04';
    b += '\0';
    b += "IDID";
  }
  std::string info;
  // The LinkInfo header is seven 4-byte fields, 28 bytes, so the base path starts right after it.
  // For base 'C:\data\' (8 characters) and suffix 'pub', the suffix starts at 37 and the size is
  // 41.
  uint32_t baseOffset = 28;
  uint32_t suffixOffset = baseOffset + static_cast<uint32_t>(base.size()) + 1;
  uint32_t size = suffixOffset + static_cast<uint32_t>(suffix.size()) + 1;
  u32(info, size);
  u32(info, 28);
  u32(info, 1);  // VolumeIDAndLocalBasePath
  u32(info, 0);  // VolumeID offset (not used here)
  u32(info, baseOffset);
  u32(info, 0);
  u32(info, suffixOffset);
  info += base + '\0' + suffix + '\0';
  return b + info;
}

namespace {

TEST(CShellLink, ReadsBasePathAndSuffix) {
  EXPECT_EQ(CShellLink::ParseTarget(MakeShellLink("C:\\data\\", "pub")), std::optional<std::string>("C:\\data\\pub"));
  EXPECT_EQ(CShellLink::ParseTarget(MakeShellLink("D:\\x", "", false)), std::optional<std::string>("D:\\x"));
}

TEST(CShellLink, RefusesForeignShortOrInconsistentBytes) {
  std::string good = MakeShellLink("C:\\data", "");
  std::string wrongClass = good;
  // Byte 4 lies inside the 16-byte class id that follows the header size.
  wrongClass[4] = 0x7F;
  std::string noTerminator = good.substr(0, good.size() - 1);
  std::string hugeInfo = good;
  hugeInfo[0x4C + 6] = '\x7F';  // LinkInfo size past the end (after the 6-byte id list)
  std::string noLinkInfo = good;
  noLinkInfo[0x14] = 0x1;
  for (const std::string& bytes : {std::string(), good.substr(0, 40), wrongClass, noTerminator, hugeInfo, noLinkInfo})
    EXPECT_FALSE(CShellLink::ParseTarget(bytes).has_value());
  // A base path of 300 characters is refused even though every size in the bytes agrees.
  EXPECT_FALSE(CShellLink::ParseTarget(MakeShellLink(std::string(300, 'a'), "")).has_value());
}

}  // namespace
