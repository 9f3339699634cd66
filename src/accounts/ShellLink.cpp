// Every offset read from the file is checked against the bytes actually present before it is
// used: a shortcut file is data from anyone who can write into a served folder.
#include "accounts/ShellLink.h"

#include <cstdint>
#include <cstring>

namespace {

// ParseTarget requires the header size field to hold exactly this value and looks for the LinkInfo
// after this many bytes.
constexpr uint32_t HEADER_SIZE = 0x4C;
constexpr uint8_t LINK_CLSID[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Bits of the link flags word at offset 0x14 of the header.
constexpr uint32_t HAS_LINK_TARGET_ID_LIST = 0x1;
constexpr uint32_t HAS_LINK_INFO = 0x2;
// Bit of the LinkInfo flags word that says a local base path is present.
constexpr uint32_t VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1;
// Bytes of the LinkInfo up to and including the suffix offset at 24; a smaller size or header size
// is refused.
constexpr size_t LINK_INFO_FIXED = 28;

// Little-endian; false when the value would run past the end of b, so a truncated file is never
// read out of range.
bool ReadU16(std::string_view b, size_t at, uint32_t& v) {
  if (at + 2 > b.size()) return false;
  v = static_cast<uint8_t>(b[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
  return true;
}

bool ReadU32(std::string_view b, size_t at, uint32_t& v) {
  if (at + 4 > b.size()) return false;
  v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return true;
}

// A NUL-terminated string that must end inside `area`.
bool ReadCString(std::string_view area, size_t at, std::string& out) {
  if (at >= area.size()) return false;
  // The terminator is searched only inside area, so a string that runs to the area's end without a
  // NUL is refused.
  size_t end = area.find('\0', at);
  if (end == std::string_view::npos) return false;
  out.assign(area.substr(at, end - at));
  return true;
}

}  // namespace

std::optional<std::string> CShellLink::ParseTarget(std::string_view bytes) {
  uint32_t headerSize = 0;
  uint32_t flags = 0;
  // The size check, placed after the field test, guarantees that the 16 bytes compared next and
  // the flags word are present.
  if (!ReadU32(bytes, 0, headerSize) || headerSize != HEADER_SIZE || bytes.size() < HEADER_SIZE) return std::nullopt;
  if (std::memcmp(bytes.data() + 4, LINK_CLSID, sizeof LINK_CLSID) != 0) return std::nullopt;
  if (!ReadU32(bytes, 0x14, flags)) return std::nullopt;

  size_t pos = HEADER_SIZE;
  if (flags & HAS_LINK_TARGET_ID_LIST) {
    uint32_t idListSize = 0;
    if (!ReadU16(bytes, pos, idListSize)) return std::nullopt;
    // The ID list is skipped, not parsed: its 2-byte size field gives the number of bytes that
    // follow it.
    pos += 2 + idListSize;
  }
  if (!(flags & HAS_LINK_INFO)) return std::nullopt;

  uint32_t infoSize = 0;
  uint32_t infoHeaderSize = 0;
  uint32_t infoFlags = 0;
  uint32_t basePathOffset = 0;
  uint32_t suffixOffset = 0;
  // The whole LinkInfo must lie inside the file before any of its fields are read; a size below 28
  // could not hold the offsets read next.
  if (!ReadU32(bytes, pos, infoSize) || infoSize < LINK_INFO_FIXED || pos + infoSize > bytes.size())
    return std::nullopt;
  // All later offsets are relative to the LinkInfo, and every read is bounded by this view, not by
  // the whole file.
  std::string_view info = bytes.substr(pos, infoSize);
  if (!ReadU32(info, 4, infoHeaderSize) || !ReadU32(info, 8, infoFlags) || !ReadU32(info, 16, basePathOffset) ||
      !ReadU32(info, 24, suffixOffset))
    return std::nullopt;
  if (infoHeaderSize < LINK_INFO_FIXED || !(infoFlags & VOLUME_ID_AND_LOCAL_BASE_PATH)) return std::nullopt;

  std::string base;
  std::string suffix;
  // Both strings must end inside the LinkInfo; the target is the base path followed by the suffix,
  // so an empty suffix leaves the base path as it is.
  if (!ReadCString(info, basePathOffset, base) || !ReadCString(info, suffixOffset, suffix)) return std::nullopt;
  std::string target = base + suffix;
  if (target.empty() || target.size() > MAX_TARGET) return std::nullopt;
  return target;
}
