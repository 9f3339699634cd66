// Folder reads with getdents64 into one buffer, and the per-folder index of case-folded names.
#include "platform/FolderNameIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/Fd.h"

namespace {

// Bytes asked of the kernel per getdents64 call: a folder of 200,000 entries takes about 40 calls.
constexpr size_t kReadBuffer = 256 * 1024;
// A change time this close to the clock may still be shared by a second change on kernels whose
// file times come from a coarse clock; such a folder is scanned, and indexed once it has settled.
constexpr int64_t kSettleNs = 100'000'000;

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Orders by the case-folded form, then by the bytes: the first name of a run of names equal
// ignoring case is the one a scan picks.
int CompareFolded(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char fa = FoldAscii(static_cast<unsigned char>(a[i]));
    unsigned char fb = FoldAscii(static_cast<unsigned char>(b[i]));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareFolded(a, b) == 0;
}

bool CanMatch(std::string_view entry) {
  return entry != "." && entry != ".." && entry.find('\\') == std::string_view::npos;
}

// Calls `take` with every entry name of the folder; false when the folder cannot be read.
template <typename Take>
bool ReadFolder(int folderFd, Take take) {
  CFd listing(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.IsValid()) return false;
  std::vector<char> buffer(kReadBuffer);
  for (;;) {
    ssize_t got = getdents64(listing.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      take(std::string_view(entry->d_name));
      at += entry->d_reclen;
    }
  }
}

void KeepBest(std::optional<std::string>& best, std::string_view entry, std::string_view name) {
  if (!EqualsIgnoringAsciiCase(entry, name) || !CanMatch(entry)) return;
  if (!best || entry < *best) best = std::string(entry);
}

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The clock read right after the folder's status was taken; 0 when it cannot be read.
int64_t ClockNs() {
  struct timespec now;
  return clock_gettime(CLOCK_REALTIME, &now) == 0 ? Nanoseconds(now) : 0;
}

}  // namespace

namespace platform {

std::optional<std::string> ScanFolderForName(int folderFd, std::string_view name) {
  std::optional<std::string> best;
  if (!ReadFolder(folderFd, [&](std::string_view entry) { KeepBest(best, entry, name); })) return std::nullopt;
  return best;
}

}  // namespace platform

// The names of one folder in one block of text, with their offsets sorted by CompareFolded.
class CFolderNameIndex::CIndex {
 public:
  CIndex(const SStamp& stamp, std::string text, std::vector<uint32_t> offsets)
      : m_Stamp(stamp), m_Text(std::move(text)), m_Offsets(std::move(offsets)) {
    std::sort(m_Offsets.begin(), m_Offsets.end(), [this](uint32_t a, uint32_t b) {
      int order = CompareFolded(NameAt(a), NameAt(b));
      return order != 0 ? order < 0 : NameAt(a) < NameAt(b);
    });
  }

  std::optional<std::string> Find(std::string_view name) const {
    auto first = std::lower_bound(m_Offsets.begin(), m_Offsets.end(), name,
                                  [this](uint32_t at, std::string_view n) { return CompareFolded(NameAt(at), n) < 0; });
    if (first == m_Offsets.end() || CompareFolded(NameAt(*first), name) != 0) return std::nullopt;
    return std::string(NameAt(*first));
  }

  const SStamp& Stamp() const { return m_Stamp; }
  size_t Bytes() const { return m_Text.size() + m_Offsets.size() * sizeof(uint32_t); }

 private:
  std::string_view NameAt(uint32_t at) const { return std::string_view(m_Text.data() + at); }

  SStamp m_Stamp;
  std::string m_Text;              // the names, each ended by a NUL
  std::vector<uint32_t> m_Offsets;  // where each name begins in m_Text
};

CFolderNameIndex::CFolderNameIndex(size_t minEntries, size_t maxFolders, size_t maxBytes)
    : m_MinEntries(minEntries), m_MaxFolders(maxFolders), m_MaxBytes(maxBytes) {}

CFolderNameIndex::~CFolderNameIndex() = default;

CFolderNameIndex& CFolderNameIndex::Instance() {
  static CFolderNameIndex index;
  return index;
}

std::optional<std::string> CFolderNameIndex::Find(int folderFd, std::string_view name) {
  struct stat st;
  if (fstat(folderFd, &st) != 0) return platform::ScanFolderForName(folderFd, name);
  int64_t statusTakenNs = ClockNs();
  SStamp stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), Nanoseconds(st.st_ctim),
               Nanoseconds(st.st_mtim)};
  if (std::shared_ptr<const CIndex> index = Lookup(stamp)) return index->Find(name);

  // Read once, answering from the same read and keeping the names when the folder is worth it.
  std::optional<std::string> best;
  std::string text;
  std::vector<uint32_t> offsets;
  bool ok = ReadFolder(folderFd, [&](std::string_view entry) {
    KeepBest(best, entry, name);
    if (!CanMatch(entry) || text.size() > m_MaxBytes) return;
    offsets.push_back(static_cast<uint32_t>(text.size()));
    text.append(entry);
    text.push_back('\0');
  });
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    ++m_Scans;
  }
  if (!ok) return std::nullopt;
  size_t bytes = text.size() + offsets.size() * sizeof(uint32_t);
  // A change time too close to the moment it was read may be shared by a change right after it.
  bool settled = stamp.m_ChangeNs <= statusTakenNs - kSettleNs;
  if (offsets.size() >= m_MinEntries && bytes <= m_MaxBytes && settled)
    Keep(std::make_shared<const CIndex>(stamp, std::move(text), std::move(offsets)));
  return best;
}

std::shared_ptr<const CFolderNameIndex::CIndex> CFolderNameIndex::Lookup(const SStamp& stamp) {
  std::lock_guard<std::mutex> hold(m_Lock);
  for (auto it = m_Folders.begin(); it != m_Folders.end(); ++it) {
    const SStamp& held = (*it)->Stamp();
    if (held.m_Device != stamp.m_Device || held.m_Inode != stamp.m_Inode) continue;
    if (!(held == stamp)) {
      // The folder changed since it was read: its names are stale.
      m_Bytes -= (*it)->Bytes();
      m_Folders.erase(it);
      return nullptr;
    }
    m_Folders.splice(m_Folders.begin(), m_Folders, it);
    return m_Folders.front();
  }
  return nullptr;
}

void CFolderNameIndex::Keep(std::shared_ptr<const CIndex> index) {
  std::lock_guard<std::mutex> hold(m_Lock);
  const SStamp& stamp = index->Stamp();
  // Another thread may have read the same folder meanwhile: one copy is enough.
  std::erase_if(m_Folders, [&](const std::shared_ptr<const CIndex>& held) {
    bool same = held->Stamp().m_Device == stamp.m_Device && held->Stamp().m_Inode == stamp.m_Inode;
    if (same) m_Bytes -= held->Bytes();
    return same;
  });
  m_Bytes += index->Bytes();
  m_Folders.push_front(std::move(index));
  while (!m_Folders.empty() && (m_Folders.size() > m_MaxFolders || m_Bytes > m_MaxBytes)) {
    m_Bytes -= m_Folders.back()->Bytes();
    m_Folders.pop_back();
  }
}

uint64_t CFolderNameIndex::Scans() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_Scans;
}

void CFolderNameIndex::Clear() {
  std::lock_guard<std::mutex> hold(m_Lock);
  m_Folders.clear();
  m_Bytes = 0;
}
