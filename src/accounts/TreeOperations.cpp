// Holds the installed tree operations, falling back to the disk pass-through.
#include "accounts/TreeOperations.h"

#include "accounts/DiskOperations.h"

namespace {
CDiskOperations g_DiskOperations;
CTreeOperations* g_Installed = nullptr;
}  // namespace

CTreeOperations& TreeOperations() { return g_Installed ? *g_Installed : g_DiskOperations; }

void SetTreeOperations(CTreeOperations* operations) { g_Installed = operations; }
