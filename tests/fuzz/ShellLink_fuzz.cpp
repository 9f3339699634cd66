// Shortcut files: any bytes a user can upload into a served folder. A target is never empty, never
// longer than the resolver accepts and never holds a NUL; bytes after a parsed link change nothing.
#include "FuzzSupport.h"
#include "accounts/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = FuzzText(data, size);
  std::optional<std::string> target = CShellLink::ParseTarget(bytes);
  if (!target) return 0;
  FUZZ_CHECK(!target->empty());
  FUZZ_CHECK(target->size() <= CShellLink::MAX_TARGET);
  FUZZ_CHECK(target->find('\0') == std::string::npos);
  std::string longer(bytes);
  longer.append("\0\xFF trailing", 11);
  FUZZ_CHECK(CShellLink::ParseTarget(longer) == target);
  return 0;
}
