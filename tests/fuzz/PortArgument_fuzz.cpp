// The numeric arguments of the transfer commands: the six numbers of PORT and the offset of REST.
#include <cstdio>

#include "FuzzSupport.h"
#include "server/DataConnection.h"
#include "server/TransferCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(FuzzText(data, size));

  int numbers[6] = {-1, -1, -1, -1, -1, -1};
  if (ParsePortText(text, numbers)) {
    FUZZ_CHECK(text.find_first_not_of("0123456789,") == std::string::npos);
    for (int n : numbers) FUZZ_CHECK(n >= 0 && n <= 255);
    // The address and port the session builds from the numbers read back as the same numbers.
    char again[64];
    std::snprintf(again, sizeof again, "%d,%d,%d,%d,%d,%d", numbers[0], numbers[1], numbers[2], numbers[3],
                  numbers[4], numbers[5]);
    int reread[6] = {};
    FUZZ_CHECK(ParsePortText(again, reread));
    for (int i = 0; i < 6; ++i) FUZZ_CHECK(reread[i] == numbers[i]);
  }

  int64_t offset = ParseRestOffset(text);
  if (offset < 0) FUZZ_CHECK(text.find('-') != std::string::npos);
  return 0;
}
