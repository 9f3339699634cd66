// Message files are small, operator-edited texts; they are read in 4 KiB blocks and handed out in
// pieces of at most MESSAGE_PIECE_MAX characters, so a long line reaches the client as several
// reply lines and no reply line grows with the file. A larger file is cut after its first 64 KiB.
#include "server/MessageFile.h"

#include <algorithm>

#include "host/Text.h"
#include "platform/FileSystem.h"
#include "server/MissingFileCache.h"

namespace {
constexpr int64_t kReadBlock = 4096;
}

bool IsMessageFileName(std::string_view name) {
  return name.size() == 11 && StartsWithNoCase(name, "sysmsg") && name[6] >= '0' && name[6] <= '9' &&
         EqualNoCase(name.substr(7), ".txt");
}

std::string AddressVariantOf(const std::string& path, const std::string& localAddress) {
  size_t dot = path.rfind('.');
  std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  return stem + "@" + localAddress + ".txt";
}

bool CMessageFile::OpenUsable(const std::string& path) {
  CMissingFileCache& missing = CMissingFileCache::Instance();
  if (missing.IsKnownMissing(path)) return false;
  SFileStatus status;
  if (!platform::GetFileStatus(path, status)) {
    missing.NoteMissing(path);
    return false;
  }
  if ((status.m_Attributes & FILE_ATTRIBUTE_DIRECTORY) || status.m_Size == 0) return false;
  return m_File.Open(path, CFile::modeRead | CFile::shareDenyNone);
}

bool CMessageFile::Open(const std::string& path, const std::string& localAddress) {
  m_File.Close();
  m_Buffer.clear();
  m_Pos = 0;
  m_BytesRead = 0;
  m_AtEnd = false;
  if (!localAddress.empty() && OpenUsable(AddressVariantOf(path, localAddress))) return true;
  return OpenUsable(path);
}

bool CMessageFile::Fill() {
  if (m_AtEnd || !m_File.IsOpen()) return false;
  char block[kReadBlock];
  int64_t want = std::min(kReadBlock, MESSAGE_FILE_MAX_BYTES - m_BytesRead);
  int64_t got = want > 0 ? m_File.Read(block, want) : 0;
  if (got <= 0) {
    m_AtEnd = true;
    return false;
  }
  m_BytesRead += got;
  m_Buffer.erase(0, m_Pos);
  m_Pos = 0;
  m_Buffer.append(block, static_cast<size_t>(got));
  return true;
}

bool CMessageFile::ReadPiece(std::string& piece) {
  piece.clear();
  while (piece.size() < MESSAGE_PIECE_MAX) {
    if (m_Pos >= m_Buffer.size() && !Fill()) break;
    char c = m_Buffer[m_Pos];
    if (c == '\r') {
      // Text mode: CR LF reads as LF, so look one byte ahead (refilling when the block ends here).
      if (m_Pos + 1 >= m_Buffer.size()) Fill();
      if (m_Pos + 1 < m_Buffer.size() && m_Buffer[m_Pos + 1] == '\n') {
        ++m_Pos;
        continue;
      }
    }
    ++m_Pos;
    piece += c;
    if (c == '\n') break;
  }
  // A NUL byte ends the piece's text and the rest of the piece is dropped: a reply line never
  // carries a NUL to the client.
  size_t nul = piece.find('\0');
  bool any = !piece.empty();
  if (nul != std::string::npos) piece.resize(nul);
  return any;
}
