// The permission word of a path entry, and of the effective permissions computed for one path:
// one 32-bit word of bit fields, read through named members. Plain value type.
#pragma once
#include <bit>
#include <cstdint>

// Tri-state values of the seven permissions.
constexpr uint32_t PERM_DENIED = 0;
constexpr uint32_t PERM_ALLOWED = 1;
constexpr uint32_t PERM_UNDEFINED = 2;

// Bit positions are part of the account model (bit 0 Root ... bits 19-20 Write); the fields are
// declared lowest bit first, which is how the x86-64 ABI lays out bit fields.
struct UserPerms {
  uint32_t m_Root : 1 = 0;       // bit 0
  uint32_t m_Recursive : 1 = 0;  // bit 1
  uint32_t m_Home : 1 = 0;       // bit 2
  uint32_t m_Deny : 1 = 0;       // bit 3
  uint32_t m_Inactive : 1 = 0;   // bit 4: the tree could not resolve the path; never saved
  uint32_t m_Create : 2 = 0;     // bits 5-6
  uint32_t m_Delete : 2 = 0;     // bits 7-8
  uint32_t m_Execute : 2 = 0;    // bits 9-10
  uint32_t m_List : 2 = 0;       // bits 11-12
  uint32_t m_Map : 2 = 0;        // bits 13-14
  uint32_t m_Read : 2 = 0;       // bits 15-16
  uint32_t m_Remove : 2 = 0;     // bits 17-18
  uint32_t m_Write : 2 = 0;      // bits 19-20
  uint32_t m_Spare : 11 = 0;

  uint32_t Word() const { return std::bit_cast<uint32_t>(*this); }
  static UserPerms FromWord(uint32_t word) { return std::bit_cast<UserPerms>(word); }
  // A new entry: every permission undefined, every flag off.
  static UserPerms NewEntry() {
    UserPerms p;
    p.m_Create = p.m_Delete = p.m_Execute = p.m_List = PERM_UNDEFINED;
    p.m_Read = p.m_Remove = p.m_Write = PERM_UNDEFINED;
    return p;
  }
};
static_assert(sizeof(UserPerms) == 4, "the permission word is 32 bits");
