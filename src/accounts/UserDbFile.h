// The account database file VezOvazor.dat: a 64-byte header ("Ombrase file version 0006") and
// one record per account, everything through the scrambling layer. Reads versions 1 to 6,
// writes version 6, mode 0600. A save goes to "<file>.tmp", is flushed to disk, keeps the old file
// as "<file>.bak" and replaces the file in one rename, so a kill at any moment leaves either the
// old or the new accounts; a load that finds no file recovers it from those two before it would
// create a new one. Main server thread (and zarnctl); takes the locks itself.
#pragma once
#include <string>

#include "platform/DurableWrite.h"

class CScrambledFile;
class CUser;

enum class ELoadResult {
  Loaded,         // the file was read
  Created,        // there was no file: the built-in records were made
  UnknownFormat,  // wrong magic, no or unknown version, or no default set: nothing is kept
  CannotRead,     // the file exists but cannot be opened: it is left alone
  CannotCreate,   // there was no file and a new one could not be written
  Recovered,      // there was no file: it was put back from its ".tmp" or ".bak" file and read
};

class CUserDbFile {
 public:
  static constexpr int VERSION = 6;
  static constexpr int HEADER_BYTES = 64;
  static constexpr const char* MAGIC = "Ombrase file version";
  static constexpr const char* DEFAULT_PATH = ".\\VezOvazor.dat";
  // The records hold passwords: the file, its temporary file and its backup are the server's own.
  static constexpr unsigned FILE_MODE = 0600;

  explicit CUserDbFile(std::string winPath = DEFAULT_PATH) : m_Path(std::move(winPath)) {}

  // Replaces the in-memory database with the file's records. Without a file, a complete ".tmp"
  // file (a save cut short after it was written) or else a readable ".bak" file is put back in its
  // place and read (CannotRead when one is there but unusable: nothing is created over it).
  // Without any of them, the built-in records are made and, when writeNewFile is set, saved at
  // once: a new installation that stops before its first timed save must still find a readable
  // database at the next start.
  ELoadResult Load(bool writeNewFile);
  // Start-up's load: true when the server may go on.
  bool LoadForServer();
  // Writes every record; false, with a line in category E, when any step failed (the file then
  // still holds the old records, except after a failed flush of the folder, which is reported
  // too). SaveFailure() keeps that line's text for callers without a log (zarnctl).
  bool Save();
  const std::string& SaveFailure() const { return m_SaveFailure; }

  // The built-in records of a new database, in their order, protected.
  static void CreateBuiltIns();
  // The version of a header, 0 when it is not one of ours or not a version this code reads.
  static int ParseHeader(const char* header, size_t size);
  static bool WriteRecord(CScrambledFile& file, const CUser& user);
  // Fields 3 to 16 of one record as the version holds them; false when the file ended inside
  // them (what was read is kept, the rest keeps the values of a new record).
  static bool ReadRecordFields(CScrambledFile& file, CUser& user, int version);

  // How much of a database file can be used: every record whole and a default set among them;
  // a default set read but the file ending inside a record; or neither (no file, unknown header,
  // no default set).
  enum class ECheck { Complete, CutShort, Unusable };
  static ECheck Check(const std::string& winPath);

  const std::string& Path() const { return m_Path; }
  std::string TempPath() const { return m_Path + ".tmp"; }
  std::string BackupPath() const { return m_Path + ".bak"; }

 private:
  enum class ERecovery { NothingToRecover, Recovered, Failed };
  ERecovery RecoverMissingFile();
  ELoadResult CreateNew(bool writeNewFile);
  ELoadResult ReadFile();
  std::string FailureText(platform::EReplaceResult result, int winError) const;

  std::string m_Path;
  std::string m_SaveFailure;
};
