// The account database file VezOvazor.dat: a 64-byte header ("Ombrase file version 0006") and
// one record per account, everything through the scrambling layer. Reads versions 1 to 6,
// writes version 6; a save goes to "<file>.tmp", is flushed to disk, and then rotates the old
// file to "<file>.bak". Main server thread (and zarnctl); takes the locks itself.
#pragma once
#include <string>

class CScrambledFile;
class CUser;

enum class ELoadResult {
  Loaded,         // the file was read
  Created,        // there was no file: the built-in records were made
  UnknownFormat,  // wrong magic, no or unknown version, or no default set: nothing is kept
  CannotRead,     // the file exists but cannot be opened: it is left alone
  CannotCreate,   // there was no file and a new one could not be written
};

class CUserDbFile {
 public:
  static constexpr int VERSION = 6;
  static constexpr int HEADER_BYTES = 64;
  static constexpr const char* MAGIC = "Ombrase file version";
  static constexpr const char* DEFAULT_PATH = ".\\VezOvazor.dat";

  explicit CUserDbFile(std::string winPath = DEFAULT_PATH) : m_Path(std::move(winPath)) {}

  // Replaces the in-memory database with the file's records. Without a file, the built-in
  // records are made and, when writeNewFile is set, saved at once: a new installation that stops
  // before its first timed save must still find a readable database at the next start.
  ELoadResult Load(bool writeNewFile);
  // Start-up's load: true when the server may go on.
  bool LoadForServer();
  // Writes every record; false when the temporary file could not be created or written (the old
  // file is then untouched).
  bool Save();

  // The built-in records of a new database, in their order, protected.
  static void CreateBuiltIns();
  // The version of a header, 0 when it is not one of ours or not a version this code reads.
  static int ParseHeader(const char* header, size_t size);
  static bool WriteRecord(CScrambledFile& file, const CUser& user);
  // Fields 3 to 16 of one record as the version holds them; false when the file ended inside
  // them (what was read is kept, the rest keeps the values of a new record).
  static bool ReadRecordFields(CScrambledFile& file, CUser& user, int version);

  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};
