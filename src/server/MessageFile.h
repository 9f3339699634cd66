// Finds and reads one message file for a reply: the variant for the local address the client
// connected to ("sysmsg0@10.0.0.1.txt") when it is usable, else the file itself; read in the pieces
// a 126-byte line read gives. One reply at a time; main server thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/File.h"

// The longest piece handed to the expander at once.
constexpr size_t MESSAGE_PIECE_MAX = 125;
// Only this much of a message file is read: clients can upload one into any folder they may write.
constexpr int64_t MESSAGE_FILE_MAX_BYTES = 64 * 1024;

class CMessageFile {
 public:
  // A candidate is usable when it exists, holds at least one byte and opens for reading.
  bool Open(const std::string& path, const std::string& localAddress);
  // The next piece: up to and including a line feed, at most MESSAGE_PIECE_MAX characters, with
  // CR LF read as LF (text mode). False at the end of the file.
  bool ReadPiece(std::string& piece);

 private:
  bool OpenUsable(const std::string& path);
  bool Fill();

  CFile m_File;
  std::string m_Buffer;
  size_t m_Pos = 0;
  int64_t m_BytesRead = 0;
  bool m_AtEnd = false;
};

// "sysmsg0.txt" to "sysmsg9.txt", in any letter case: the only names a reply text may include.
bool IsMessageFileName(std::string_view name);
// The per-address candidate: `path` cut at its last "." followed by "@", the address and ".txt".
std::string AddressVariantOf(const std::string& path, const std::string& localAddress);
