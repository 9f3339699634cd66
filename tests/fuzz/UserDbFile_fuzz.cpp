// The account database reader on an arbitrary file. The input is the file's content before
// scrambling (so the fuzzer sees the header and the record layout); it is written through the
// scrambling layer and loaded. A file that loads must save, and what was saved must load and save
// again to the same bytes: load and save are mirror images.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "accounts/ScrambledFile.h"
#include "accounts/User.h"
#include "accounts/UserDbFile.h"
#include "platform/DriveTable.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t RecordCount() {
  size_t count = 0;
  for (int kind = KIND_USER; kind <= KIND_DEFAULT; ++kind) count += CUser::Records(kind).size();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The database is opened by its Windows-form name, as the server names it.
  static const std::string path = CDriveTable::Instance().ToWindowsPath(CFuzzFolder::Path()).value() + "\\VezOvazor.dat";
  static const std::string hostPath = CFuzzFolder::Path() + "/VezOvazor.dat";
  {
    CScrambledFile file;
    FUZZ_CHECK(file.Open(path, CScrambledFile::ModeWrite));
    FUZZ_CHECK(file.Write(data, size));
    FUZZ_CHECK(file.Close());
  }
  CUserDbFile database(path);
  ELoadResult result = database.Load(false);
  FUZZ_CHECK(result == ELoadResult::Loaded || result == ELoadResult::UnknownFormat);
  if (result != ELoadResult::Loaded) {
    FUZZ_CHECK(RecordCount() == 0);
    return 0;
  }
  FUZZ_CHECK(CUser::FirstDefault() != nullptr);
  size_t records = RecordCount();
  FUZZ_CHECK(database.Save());
  std::string first = ReadBytes(hostPath);

  FUZZ_CHECK(database.Load(false) == ELoadResult::Loaded);
  FUZZ_CHECK(RecordCount() == records);
  FUZZ_CHECK(database.Save());
  FUZZ_CHECK(ReadBytes(hostPath) == first);
  CUser::FreeAll();
  return 0;
}
