// The option letters of a listing request ("-lR", "-1aF", ...): one flag per letter, later
// letters overriding earlier ones, unknown letters ignored. Pure value type.
#pragma once
#include <cstdint>
#include <string_view>

// Flag bits of SLsOptions::m_Flags.
constexpr uint32_t LSO_ONE_PER_LINE = 0x0001;
constexpr uint32_t LSO_DOT_FILES = 0x0002;
constexpr uint32_t LSO_COLUMNS = 0x0004;
constexpr uint32_t LSO_CLASSIFY = 0x0008;
constexpr uint32_t LSO_LINKS_AS_FILES = 0x0010;
constexpr uint32_t LSO_RECURSIVE = 0x0020;
constexpr uint32_t LSO_INDEX = 0x0040;
constexpr uint32_t LSO_SINGLE = 0x0080;
constexpr uint32_t LSO_ALL = 0x0100;
constexpr uint32_t LSO_CHANGE_TIME = 0x0200;  // "c": accepted, no effect
constexpr uint32_t LSO_ACCESS_TIME = 0x0400;  // "u": accepted, no effect
constexpr uint32_t LSO_IDENTITY = 0x0800;
constexpr uint32_t LSO_LONG = 0x1000;
constexpr uint32_t LSO_BLOCKS = 0x2000;
constexpr uint32_t LSO_TOTAL = 0x4000;

struct SLsOptions {
  uint32_t m_Flags = 0;

  // One name per line and dot files on; "L" from "Show Links As Files"; everything else off.
  static SLsOptions Defaults(bool showLinksAsFiles);
  // Applies the letters of one option word ("l", "1aR"; no leading "-").
  void Apply(std::string_view letters);
  bool Has(uint32_t flag) const { return (m_Flags & flag) != 0; }
  void Set(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
};
