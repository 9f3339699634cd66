// Salted slow password hashes for the passwords stored from now on (password type 2): made with
// SHA-512 crypt at 5,000 rounds, the cost of the system's own PAM logins, and checked by exact
// comparison of the crypt output. Pure functions over libcrypt; any thread. A check costs a few
// milliseconds on purpose, so the control channel runs it on the password worker, never inline.
#pragma once
#include <optional>
#include <string>

class CPasswordHash {
 public:
  // "$6$" + 16 salt characters + "$" + 86 hash characters, with a fresh salt from the system's
  // random source; nothing when no salt could be had (the caller refuses to store the password).
  static std::optional<std::string> Make(const std::string& password);

  // True when hashing `password` with the salt and method of `stored` gives `stored` exactly,
  // compared in constant time. An empty password or a stored text that is not a hash never
  // matches. Any method libcrypt supports is accepted, so hashes taken over from other systems
  // ("$y$", "$6$", "$2b$") keep working.
  static bool Matches(const std::string& password, const std::string& stored);

  // True when `stored` is a hash Matches can use: a modern method libcrypt knows, in its setting
  // syntax, whole (a salt setting without its hash is not). The 13-character DES results are not
  // (they are password type 1). Costs one hash.
  static bool IsHash(const std::string& stored);
};
