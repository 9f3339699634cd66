// The account JSON import on arbitrary text, applied to the built-in records. A refused import
// leaves the records as they were; an accepted one exports a text that, imported into an empty
// database, exports the same text again.
#include "FuzzSupport.h"
#include "accounts/AccountJson.h"
#include "accounts/User.h"
#include "accounts/UserDbFile.h"

namespace {

void ResetToBuiltIns() {
  CUser::FreeAll();
  CUserDbFile::CreateBuiltIns();
  CUser::ResolveAll();
}

std::string ExportOrDie() {
  std::string text;
  std::string error;
  FUZZ_CHECK(CAccountJson::Export(text, error));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(FuzzText(data, size));
  ResetToBuiltIns();
  std::string before = ExportOrDie();
  std::string error;
  if (!CAccountJson::Import(text, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(ExportOrDie() == before);
    CUser::FreeAll();
    return 0;
  }
  std::string exported = ExportOrDie();

  CUser::FreeAll();
  FUZZ_CHECK(CAccountJson::Import(exported, error));
  FUZZ_CHECK(ExportOrDie() == exported);
  CUser::FreeAll();
  return 0;
}
