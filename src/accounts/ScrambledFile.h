// The scrambling file layer of the account database: every byte written or read passes through
// a key stream made from three fixed keys and a byte counter, so the file is not readable as
// text. The same operation scrambles and unscrambles. Integers are 32-bit little-endian; a
// string is an int32 byte count followed by its bytes. Owns its file. One thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/File.h"

class CScrambledFile {
 public:
  enum EMode { ModeRead, ModeWrite };
  static constexpr size_t BLOCK_BYTES = 1024;

  CScrambledFile() = default;
  ~CScrambledFile();
  CScrambledFile(const CScrambledFile&) = delete;
  CScrambledFile& operator=(const CScrambledFile&) = delete;

  // ModeWrite creates the file empty and holds it unshared; ModeRead shares it for reading only.
  // The key cursors and the byte counter start anew with every open.
  bool Open(const std::string& winPath, EMode mode);
  // Writes go to memory instead of a file, scrambled as they would be on disk: a save builds the
  // whole file first and hands it to a safe replacement. Memory() holds it after Close().
  void OpenMemory();
  const std::string& Memory() const { return m_Memory; }
  // Writes what is buffered; in ModeWrite also flushes the file to disk. False when any write of
  // this file failed.
  bool Close();
  bool IsOpen() const { return m_File.IsOpen() || m_InMemory; }

  bool Write(const void* data, size_t count);
  // Bytes read; fewer than asked at the end of the file (and the end is then remembered).
  size_t Read(void* data, size_t count);
  bool WriteInt32(int32_t value);
  bool ReadInt32(int32_t& value);
  bool WriteString(const std::string& text);
  // False for a count of 0 (text emptied), a negative count, or the end of the file.
  bool ReadString(std::string& text);
  // The file ended inside a read.
  bool AtEnd() const { return m_AtEnd; }

  // The key stream on a memory buffer, advancing the same cursors and counter as file I/O; a
  // fresh layer applied to a scrambled buffer restores it.
  void Scramble(uint8_t* data, size_t count);

 private:
  void Reset(EMode mode);
  bool FlushBlock();
  bool FillBlock();

  CFile m_File;
  bool m_InMemory = false;  // open on m_Memory instead of m_File
  std::string m_Memory;
  EMode m_Mode = ModeRead;
  size_t m_CursorA = 0;
  size_t m_CursorB = 0;
  size_t m_CursorC = 0;
  int32_t m_Counter = 0;
  uint8_t m_Block[BLOCK_BYTES] = {};
  size_t m_BlockUsed = 0;  // write: bytes waiting; read: bytes held
  size_t m_BlockPos = 0;   // read: next byte to hand out
  bool m_AtEnd = false;
  bool m_WriteFailed = false;
};
