// A file written with one set of keys is readable only with the same keys: changing a key
// character makes every existing account database unreadable.
#include "accounts/ScrambledFile.h"

#include <cstring>
#include <vector>

namespace {

// 95 characters, one from the upper half of Latin-1 (the "\xE6").
constexpr char KEY_A[] =
    "Zarn keeps its ledger folded: tin gulls over the quay, seven lanterns, and one \xE6ther knot left.";
// 76 characters.
constexpr char KEY_B[] = "Brass tide-clocks tick under Vellmoor bridge; count them twice at low water!";
// 13 characters.
constexpr char KEY_C[] = "Qexa-Dozi#713";

// The three lengths are the periods of the three key cursors; Scramble wraps each cursor with its
// own length.
constexpr size_t KEY_A_LEN = sizeof(KEY_A) - 1;
constexpr size_t KEY_B_LEN = sizeof(KEY_B) - 1;
constexpr size_t KEY_C_LEN = sizeof(KEY_C) - 1;
// The cursors come back to the same triple only every 4940 bytes (the least common multiple of 95,
// 76 and 13), and the counter's low byte every 256, so the key stream repeats after at most 316160
// bytes.
static_assert(KEY_A_LEN == 95 && KEY_B_LEN == 76 && KEY_C_LEN == 13, "key lengths are fixed");

}  // namespace

// Closing here writes a pending block but drops the result, so a caller that must know whether a
// write succeeded calls Close itself.
CScrambledFile::~CScrambledFile() {
  if (IsOpen()) Close();
}

// Every open passes through here, so a reused layer never carries cursors, counter, a half-filled
// block or an old write failure from one file into the next.
void CScrambledFile::Reset(EMode mode) {
  if (IsOpen()) Close();
  m_Mode = mode;
  m_CursorA = m_CursorB = m_CursorC = 0;
  m_Counter = 0;
  m_BlockUsed = m_BlockPos = 0;
  m_AtEnd = false;
  m_WriteFailed = false;
}

bool CScrambledFile::Open(const std::string& winPath, EMode mode) {
  Reset(mode);
  // A read lets others read too but keeps writers out while the database is loaded; a write holds
  // the file alone.
  unsigned flags = mode == ModeWrite ? (CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)
                                     : (CFile::modeRead | CFile::shareDenyWrite);
  return m_File.Open(winPath, flags);
}

// Reset closes whatever was open first; the memory image starts empty and grows as blocks are
// flushed.
void CScrambledFile::OpenMemory() {
  Reset(ModeWrite);
  m_Memory.clear();
  m_InMemory = true;
}

bool CScrambledFile::Close() {
  if (!IsOpen()) return false;
  bool ok = true;
  // The last partial block goes out here; a failure of any earlier block also makes Close false,
  // because m_WriteFailed stays set.
  if (m_Mode == ModeWrite) ok = FlushBlock() && !m_WriteFailed;
  // A memory image has no file to flush or close; clearing m_InMemory makes IsOpen false while
  // Memory() keeps the bytes.
  if (m_InMemory) {
    m_InMemory = false;
    return ok;
  }
  // A file written here is complete on disk, not only in the cache, when Close says so.
  if (m_Mode == ModeWrite) ok = m_File.Flush() && ok;
  m_File.Close();
  return ok;
}

// Each byte is XORed with the low 8 bits of one character from each key plus the counter, and all
// cursors and the counter step once per byte, so the stream depends only on how many bytes passed
// since the open, not on how they were split into calls or blocks.
void CScrambledFile::Scramble(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned a = static_cast<unsigned char>(KEY_A[m_CursorA]);
    unsigned b = static_cast<unsigned char>(KEY_B[m_CursorB]);
    unsigned c = static_cast<unsigned char>(KEY_C[m_CursorC]);
    m_CursorA = (m_CursorA + 1) % KEY_A_LEN;
    m_CursorB = (m_CursorB + 1) % KEY_B_LEN;
    m_CursorC = (m_CursorC + 1) % KEY_C_LEN;
    uint8_t k = static_cast<uint8_t>(a + b + c + static_cast<uint32_t>(m_Counter));
    // The counter is an int32 that wraps after 2 GiB; unsigned arithmetic keeps that defined.
    m_Counter = static_cast<int32_t>(static_cast<uint32_t>(m_Counter) + 1u);
    // XOR is its own inverse, which is why the same routine scrambles on write and unscrambles on
    // read.
    data[i] ^= k;
  }
}

bool CScrambledFile::FlushBlock() {
  if (m_BlockUsed == 0) return true;
  if (m_InMemory) {
    m_Memory.append(reinterpret_cast<const char*>(m_Block), m_BlockUsed);
    m_BlockUsed = 0;
    return true;
  }
  // A short write marks the whole file failed; the block is emptied either way, but every later
  // Write and the Close then report false.
  int64_t written = m_File.Write(m_Block, static_cast<int64_t>(m_BlockUsed));
  if (written != static_cast<int64_t>(m_BlockUsed)) m_WriteFailed = true;
  m_BlockUsed = 0;
  return !m_WriteFailed;
}

bool CScrambledFile::Write(const void* data, size_t count) {
  if (!IsOpen() || m_Mode != ModeWrite) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Bytes are scrambled as they enter the block; for example 1500 bytes into an empty block fill
  // it with 1024, flush those, and leave 476 waiting for the next Write or Close.
  while (count > 0) {
    size_t room = BLOCK_BYTES - m_BlockUsed;
    size_t n = count < room ? count : room;
    std::memcpy(m_Block + m_BlockUsed, bytes, n);
    Scramble(m_Block + m_BlockUsed, n);
    m_BlockUsed += n;
    bytes += n;
    count -= n;
    if (m_BlockUsed == BLOCK_BYTES && !FlushBlock()) return false;
  }
  return !m_WriteFailed;
}

bool CScrambledFile::FillBlock() {
  // Reads run in order from the start of the file, so the key stream position matches the file
  // position when the fresh bytes are unscrambled.
  int64_t got = m_File.Read(m_Block, static_cast<int64_t>(BLOCK_BYTES));
  // A read error is treated like the end of the file.
  if (got <= 0) {
    m_BlockUsed = m_BlockPos = 0;
    return false;
  }
  m_BlockUsed = static_cast<size_t>(got);
  m_BlockPos = 0;
  Scramble(m_Block, m_BlockUsed);
  return true;
}

size_t CScrambledFile::Read(void* data, size_t count) {
  if (!IsOpen() || m_Mode != ModeRead) return 0;
  uint8_t* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    // A new block is read only once every held byte has been handed out; an empty or failed read
    // ends the loop with what was gathered so far.
    if (m_BlockPos == m_BlockUsed && !FillBlock()) {
      m_AtEnd = true;
      break;
    }
    size_t have = m_BlockUsed - m_BlockPos;
    size_t n = (count - done) < have ? (count - done) : have;
    std::memcpy(out + done, m_Block + m_BlockPos, n);
    m_BlockPos += n;
    done += n;
  }
  return done;
}

bool CScrambledFile::WriteInt32(int32_t value) {
  uint32_t u = static_cast<uint32_t>(value);
  // Least significant byte first, whatever the host's byte order.
  uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                      static_cast<uint8_t>(u >> 24)};
  return Write(bytes, sizeof bytes);
}

bool CScrambledFile::ReadInt32(int32_t& value) {
  uint8_t bytes[4];
  // On a short read the bytes are consumed but value is left unchanged.
  if (Read(bytes, sizeof bytes) != sizeof bytes) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
  return true;
}

bool CScrambledFile::WriteString(const std::string& text) {
  // The count is the byte length cast to int32, and the bytes follow without a terminator.
  return WriteInt32(static_cast<int32_t>(text.size())) && Write(text.data(), text.size());
}

bool CScrambledFile::ReadString(std::string& text) {
  text.clear();
  int32_t count = 0;
  if (!ReadInt32(count) || count <= 0) return false;
  // Read in pieces so that a damaged count larger than the file costs no more memory than the
  // file holds.
  std::vector<char> piece(BLOCK_BYTES);
  size_t left = static_cast<size_t>(count);
  while (left > 0) {
    size_t want = left < piece.size() ? left : piece.size();
    size_t got = Read(piece.data(), want);
    text.append(piece.data(), got);
    // A file that ends before count bytes leaves text empty rather than holding part of a string.
    if (got < want) {
      text.clear();
      return false;
    }
    left -= got;
  }
  return true;
}
