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

// The records' names and the fields an import sets most often, cheaper than a whole export.
std::string Fingerprint() {
  std::string print;
  for (int kind = KIND_USER; kind <= KIND_DEFAULT; ++kind) {
    for (const CUser* u : CUser::Records(kind)) {
      print += std::to_string(kind) + ":" + u->m_Name + "|" + u->m_Security.m_Password + "|" +
               u->m_Security.m_ClassName + "|" + u->m_Security.m_GroupName + "|" +
               std::to_string(u->m_Protected) + "," + std::to_string(u->m_LoginPermission) + "," +
               std::to_string(u->m_History.m_MaxIdleMinutes) + "," + std::to_string(u->m_Paths.Entries().size()) + "\n";
    }
  }
  return print;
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
  std::string before = Fingerprint();
  std::string error;
  if (!CAccountJson::Import(text, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(Fingerprint() == before);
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
