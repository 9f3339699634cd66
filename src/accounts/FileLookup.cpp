// The installed look-up is read by every GetPath on any thread; the tree installs and removes
// itself on the main thread while holding "VfSys" exclusive, so readers see one or the other.
#include "accounts/FileLookup.h"

#include <atomic>

#include "accounts/DiskLookup.h"

namespace {
CDiskLookup g_DiskLookup;
std::atomic<CFileLookup*> g_Installed{nullptr};
}  // namespace

CFileLookup& FileLookup() {
  CFileLookup* installed = g_Installed.load(std::memory_order_acquire);
  return installed ? *installed : g_DiskLookup;
}

void SetFileLookup(CFileLookup* lookup) { g_Installed.store(lookup, std::memory_order_release); }
