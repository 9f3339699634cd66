// The argument of LIST and NLST: the split into options, directory and pattern, the request text
// handed to a listing worker, and the worker's reading of it back into options, directory and
// pattern. The first byte chooses LIST or NLST and "Show Links As Files".
#include "FuzzSupport.h"
#include "server/ListCommands.h"
#include "vfsys/LsAccountView.h"
#include "vfsys/LsListing.h"
#include "vfsys/LsOptions.h"
#include "vfsys/LsRequest.h"

namespace {

constexpr uint32_t kLayouts = LSO_ONE_PER_LINE | LSO_COLUMNS | LSO_LONG;

// Options a word of letters gives: one layout at most, and applying the word twice changes nothing.
SLsOptions CheckLetters(bool showLinksAsFiles, std::string_view letters) {
  SLsOptions options = SLsOptions::Defaults(showLinksAsFiles);
  options.Apply(letters);
  uint32_t layouts = options.m_Flags & kLayouts;
  FUZZ_CHECK((layouts & (layouts - 1)) == 0);
  SLsOptions twice = options;
  twice.Apply(letters);
  FUZZ_CHECK(twice.m_Flags == options.m_Flags);
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool isList = (data[0] & 1) != 0;
  bool showLinksAsFiles = (data[0] & 2) != 0;
  std::string parameter(FuzzText(data + 1, size - 1));

  SLsArgument argument = SplitLsArgument(parameter, isList);
  FUZZ_CHECK(!argument.m_Options.empty() && argument.m_Options[0] == '-');
  FUZZ_CHECK(argument.m_Options.find(' ') == std::string::npos);
  FUZZ_CHECK(argument.m_Pattern.find_first_of("/\\") == std::string::npos);
  SLsOptions expected = CheckLetters(showLinksAsFiles, std::string_view(argument.m_Options).substr(1));

  // The handler resolves the directory to a local path; any local path of the server's form will do.
  std::string localPath = "C:\\ftp\\pub";
  LsRequest request(1, LsRequest::MakeRequestText(argument.m_Options, localPath, argument.m_Pattern), nullptr, true);
  request.m_Settings.m_ShowLinksAsFiles = showLinksAsFiles;
  SLsAccountView view;
  CLsListing listing(request, view);

  FUZZ_CHECK((listing.Options().m_Flags & ~LSO_TOTAL) == (expected.m_Flags & ~LSO_TOTAL));
  // The worker takes the last component as the pattern when it has a wildcard (or "d" asks for the
  // entry itself); otherwise it lists that component as a directory.
  std::string lastComponent = argument.m_Pattern.empty() ? "pub" : argument.m_Pattern;
  std::string parent = argument.m_Pattern.empty() ? "C:\\ftp" : localPath;
  if (lastComponent.find_first_of("*?") != std::string::npos || expected.Has(LSO_SINGLE)) {
    if (lastComponent.size() > 2 && lastComponent.ends_with("*.*")) lastComponent.resize(lastComponent.size() - 2);
    FUZZ_CHECK(listing.Directory() == parent);
    FUZZ_CHECK(listing.Pattern() == lastComponent);
  } else {
    FUZZ_CHECK(listing.Directory() == parent + "\\" + lastComponent);
    FUZZ_CHECK(listing.Pattern() == "*");
  }
  return 0;
}
