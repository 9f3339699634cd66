// Builds the text of one listing request on the calling thread: reads the option letters and the
// path out of the request text, collects the entries and formats them. Threads, load and the
// hand-back are the worker's (LsThread).
#pragma once
#include <string>

#include "vfsys/LsOptions.h"

class LsRequest;
struct SLsAccountView;

class CLsListing {
 public:
  static constexpr const char* PRODUCT_NAME = "ZARN-DOZI";
  static constexpr const char* PRODUCT_VERSION = "1.67-04";

  // Reads the request text at once; the request and the view are borrowed for the listing's life.
  CLsListing(const LsRequest& request, const SLsAccountView& account);

  bool IsRecursive() const { return m_Options.Has(LSO_RECURSIVE); }
  const SLsOptions& Options() const { return m_Options; }
  const std::string& Directory() const { return m_Directory; }
  const std::string& Pattern() const { return m_Pattern; }

  // The listing text. currentYear: 0 takes the year of the system clock.
  std::string Build(int currentYear = 0);

 private:
  void Parse(const std::string& text);

  const LsRequest& m_Request;
  const SLsAccountView& m_Account;
  SLsOptions m_Options;
  std::string m_Directory;
  std::string m_Pattern;
};
