// The work areas of libcrypt's re-entrant calls are the caller's, so checks may run on several
// threads at once; each area (some 32 KiB) lives on the heap, not on a worker's stack.
#include "accounts/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

constexpr const char* HASH_METHOD = "$6$";
// The SHA-512 crypt default, which PAM logins use; the setting then carries no "rounds=".
constexpr unsigned long HASH_ROUNDS = 5000;

// Equal length is no secret (it follows from the method); the bytes are all compared whatever
// differs first, so the time taken tells nothing about how much of a guess was right.
bool EqualInConstantTime(const char* a, const std::string& b) {
  size_t length = std::strlen(a);
  if (length != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < length; ++i)
    difference |= static_cast<unsigned char>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return difference == 0;
}

// A method libcrypt knows, in its setting syntax; a bare setting ("$6$salt") passes too.
bool IsKnownMethod(const std::string& stored) {
  if (stored.empty() || stored[0] != '$' || stored.find('\0') != std::string::npos) return false;
  return crypt_checksalt(stored.c_str()) == CRYPT_SALT_OK;
}

}  // namespace

std::optional<std::string> CPasswordHash::Make(const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libcrypt takes them from the system's random source.
  if (!crypt_gensalt_rn(HASH_METHOD, HASH_ROUNDS, nullptr, 0, setting, sizeof setting)) return std::nullopt;
  auto work = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), setting, work.get(), sizeof *work);
  if (!hash) return std::nullopt;
  return std::string(hash);
}

bool CPasswordHash::Matches(const std::string& password, const std::string& stored) {
  // A NUL inside either text would cut it short in libcrypt and let a shorter text stand for it.
  if (password.empty() || password.find('\0') != std::string::npos) return false;
  if (!IsKnownMethod(stored)) return false;
  auto work = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), stored.c_str(), work.get(), sizeof *work);
  return hash && EqualInConstantTime(hash, stored);
}

bool CPasswordHash::IsHash(const std::string& stored) {
  if (!IsKnownMethod(stored)) return false;
  // A whole hash is what hashing any text with it as the setting gives back, up to the last "$".
  auto work = std::make_unique<crypt_data>();
  const char* probe = crypt_rn("", stored.c_str(), work.get(), sizeof *work);
  if (!probe) return false;
  size_t settingEnd = stored.rfind('$');
  return std::strlen(probe) == stored.size() && std::strncmp(probe, stored.c_str(), settingEnd + 1) == 0;
}
