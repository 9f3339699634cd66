// Odds and ends of the host: uname, nice values, a sound player, /proc/self/exe.
#include "platform/Host.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/Process.h"

namespace platform {
namespace {

// Nice values for the classes real-time, high, normal, idle.
constexpr int kNiceOfClass[] = {-20, -10, 0, 19};

// Tried in this order; the first one found on PATH is the player for the rest of the process.
constexpr const char* kSoundPlayers[] = {"paplay", "aplay"};

// A burst of warnings must not start a player per log line.
constexpr size_t kMaxPlayers = 4;

// Lets a unique_ptr close the task listing on every return path.
struct SDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Splits PATH at each ':' and returns the first "dir/program" that is executable; an empty entry
// is skipped (colon == start), so "/a::/b" tries /a/prog, then /b/prog. With PATH unset,
// "/usr/bin:/bin" is searched. The loop runs while start <= size so the last entry is tried; a
// trailing colon only adds an empty entry.
std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string candidate = dirs.substr(start, colon - start) + "/" + program;
    if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::nullopt;
}

std::optional<std::string> FindSoundPlayer() {
  for (const char* player : kSoundPlayers) {
    if (std::optional<std::string> found = FindOnPath(player)) return found;
  }
  return std::nullopt;
}

// Players still playing; finished ones are reaped when the next sound starts. Any thread.
class CSoundPlayers {
 public:
  static CSoundPlayers& Instance() {
    static CSoundPlayers players;
    return players;
  }

  // Finished processes are dropped first, so the cap counts only players still running; at
  // kMaxPlayers the sound is skipped without error, and a process that fails to start is not kept.
  void Play(const std::string& player, const std::string& hostFile) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::erase_if(m_Running, [](const std::unique_ptr<CProcess>& p) { return !p->IsRunning(); });
    if (m_Running.size() >= kMaxPlayers) return;
    auto process = std::make_unique<CProcess>();
    if (process->Start(player, {hostFile})) m_Running.push_back(std::move(process));
  }

 private:
  std::mutex m_Mutex;
  std::vector<std::unique_ptr<CProcess>> m_Running;
};

}  // namespace

// The kernel's sysname and release joined by one space; "Linux" alone when uname fails.
std::string OperatingSystemDescription() {
  utsname names;
  if (uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.release;
}

// Classes 0 to 3 index kNiceOfClass, e.g. class 1 gives nice -10; anything else fails without
// changing anything.
bool SetProcessPriorityClass(int priorityClass) {
  if (priorityClass < 0 || priorityClass > 3) return false;
  int nice = kNiceOfClass[priorityClass];
  // On Linux a nice value belongs to a thread, so every thread of the process gets it.
  std::unique_ptr<DIR, SDirCloser> tasks(opendir("/proc/self/task"));
  // Without the task listing, only setpriority on the process id 0 is tried.
  if (!tasks) return setpriority(PRIO_PROCESS, 0, nice) == 0;
  bool allSet = true;
  // True only when every listed thread took the value.
  while (const dirent* entry = readdir(tasks.get())) {
    if (entry->d_name[0] == '.') continue;
    id_t tid = static_cast<id_t>(strtoul(entry->d_name, nullptr, 10));
    if (setpriority(PRIO_PROCESS, tid, nice) != 0) allSet = false;
  }
  return allSet;
}

// Levels 0, 1 and 2 give nice 0, 5 and 10 to the calling thread alone.
bool SetCurrentThreadPriority(int level) {
  static const int kNiceOfLevel[] = {0, 5, 10};
  if (level < 0 || level > 2) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceOfLevel[level]) == 0;
}

void PlaySoundAsync(const std::string& winPath) {
  // Searched once, on the first call; with no player found, every call does nothing.
  static const std::optional<std::string> player = FindSoundPlayer();
  if (!player || winPath.empty()) return;
  std::optional<std::string> hostFile = CDriveTable::Instance().HostPathOf(winPath);
  if (!hostFile || access(hostFile->c_str(), R_OK) != 0) return;
  CSoundPlayers::Instance().Play(*player, *hostFile);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

std::string ProgramFolder() {
  std::string path = ProgramPath();
  // "/opt/srv/bin" gives "/opt/srv", "/bin" gives "/", and an empty path (readlink failed) gives
  // ".".
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string WorkingFolder() {
  char buffer[PATH_MAX];
  // Empty when getcwd fails, for instance when the path does not fit the buffer.
  if (!getcwd(buffer, sizeof buffer)) return {};
  return buffer;
}

}  // namespace platform
