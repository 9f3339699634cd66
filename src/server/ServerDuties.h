// The server's duties at the main thread's fixed points: accounts, workers, going online and
// offline, the per-second work. Main server thread only.
#pragma once
#include <memory>

#include "host/ZarnMainThread.h"

std::unique_ptr<IServerDuties> CreateServerDuties(CReactor& reactor);
