// Builds shortcut files for the listing tests: a Shell Link whose LinkInfo carries a local base
// path, with the target's attributes in the header.
#include <cstdint>
#include <string>

std::string MakeTestShellLink(const std::string& target, uint32_t targetAttributes) {
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string bytes;
  u32(bytes, 0x4C);
  const uint8_t classId[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  bytes.append(reinterpret_cast<const char*>(classId), 16);
  u32(bytes, 0x2);  // LinkFlags: HasLinkInfo
  u32(bytes, targetAttributes);
  bytes.resize(0x4C, '\0');
  std::string info;
  uint32_t baseOffset = 28;
  uint32_t suffixOffset = baseOffset + static_cast<uint32_t>(target.size()) + 1;
  u32(info, suffixOffset + 1);
  u32(info, 28);
  u32(info, 1);  // VolumeIDAndLocalBasePath
  u32(info, 0);
  u32(info, baseOffset);
  u32(info, 0);
  u32(info, suffixOffset);
  info += target + '\0' + '\0';
  return bytes + info;
}
