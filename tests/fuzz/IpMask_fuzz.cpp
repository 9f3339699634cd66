// IP masks of the account records, single rules and ";" lists. The first four bytes make an
// address to match against each rule, so the list matcher is checked against the parsed parts;
// the remaining text is "address LF mask-list" for the matcher on its own.
#include "FuzzSupport.h"
#include "accounts/IpMask.h"

namespace {

std::string FormatParts(const IpMaskParts& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(parts[i].first);
    if (parts[i].second != parts[i].first) text += '-' + std::to_string(parts[i].second);
  }
  return text;
}

void CheckRule(const std::string& rule, const std::string& address, const int (&numbers)[4]) {
  std::optional<IpMaskParts> parts = ParseIpMask(rule);
  if (parts) {
    for (const auto& [low, high] : *parts) FUZZ_CHECK(low >= 0 && low <= 255 && high >= 0 && high <= 255);
    // A rule written back in its plain form reads as the same rule.
    std::optional<IpMaskParts> again = ParseIpMask(FormatParts(*parts));
    FUZZ_CHECK(again && *again == *parts);
  }
  // A list of one rule matches exactly the addresses inside every part's range.
  if (rule.empty() || rule.find(';') != std::string::npos) return;
  bool inside = parts.has_value();
  for (size_t i = 0; inside && i < 4; ++i) inside = numbers[i] >= (*parts)[i].first && numbers[i] <= (*parts)[i].second;
  FUZZ_CHECK(MatchIpMasks(address, rule) == inside);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int numbers[4] = {data[0], data[1], data[2], data[3]};
  std::string address = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                        std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
  auto [clientText, maskList] = FuzzSplit(FuzzText(data + 4, size - 4), '\n');

  std::string_view rest = maskList;
  for (;;) {
    auto [rule, next] = FuzzSplit(rest, ';');
    CheckRule(std::string(rule), address, numbers);
    if (rule.size() == rest.size()) break;
    rest = next;
  }
  MatchIpMasks(std::string(clientText), std::string(maskList));
  return 0;
}
