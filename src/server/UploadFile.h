// The file an upload writes, and how it takes its place when the upload ends. A STOR over an
// existing file receives into a hidden temporary file beside it and replaces the file only when
// the upload ends, or when it breaks after its first byte: a client that aborts before sending
// anything, or never connects, leaves the file it named whole. Knows nothing of sockets or replies.
#pragma once
#include <cstdint>
#include <string>

#include "platform/File.h"

// How an upload treats the file it names.
enum class EUploadMode {
  Replace,  // STOR: new content, put in place when the upload ends
  Create,   // STOU: a name that was free; written where it is
  Append,   // APPE: after the file's end
  Resume,   // STOR after REST: from the offset on, keeping the bytes before it
};

// How opening the file of a transfer ended.
enum class ETransferOpen {
  Opened,
  OpenFailed,     // the file (or an upload's temporary file) cannot be opened
  SeekFailed,     // opened, but the position cannot be set
  ResumePastEnd,  // the resume offset lies past the end of the file (or there is no file)
};

// Sets an open file at a resume offset; an offset past its end is refused, never taken for the
// start of the file. The file is closed unless the result is Opened.
ETransferOpen PositionAtResumeOffset(CFile& file, int64_t resumeOffset);

// Temporary files start with this, so listings never show them (a dot name is hidden).
constexpr const char* UPLOAD_TEMP_PREFIX = ".zarn-upload.";

// Owns the file being written and, while a replacement runs, an exclusive hold on the file it
// replaces, so readers and other uploads of that file are refused as for any file being written.
// Main server thread only.
class CUploadFile {
 public:
  enum class EFinish {
    Kept,      // nothing was received of an unfinished upload: the file is as it was
    InPlace,   // the received bytes are in the file
    Replaced,  // the received file replaced (or became) the target
    Failed,    // the received bytes could not be put in place; platform::GetLastFsError tells why
  };

  CUploadFile() = default;
  ~CUploadFile();
  CUploadFile(const CUploadFile&) = delete;
  CUploadFile& operator=(const CUploadFile&) = delete;

  // target: the real path. resumeOffset: used by Resume only. After a failure nothing stays open
  // and no file was changed or left behind.
  ETransferOpen Open(const std::string& target, EUploadMode mode, int64_t resumeOffset);
  CFile& File() { return m_File; }
  bool IsOpen() const { return m_File.IsOpen(); }
  const std::string& TempPath() const { return m_TempPath; }

  // Closes the file and puts it in place. complete: the client ended the upload; otherwise it
  // broke, and its bytes stay only when at least one came (a partial upload is resumed later).
  // A resumed upload ends where the client's bytes end. Once only; later calls return Kept.
  EFinish Finish(bool complete);

 private:
  ETransferOpen OpenReplacement();
  ETransferOpen OpenForResume();
  // Closes and removes the temporary file and releases the hold.
  void Discard();

  CFile m_File;  // what the bytes go to: the temporary file, or the target itself
  CFile m_Held;  // the file being replaced, while a replacement runs
  std::string m_Target;
  std::string m_TempPath;  // empty unless replacing
  EUploadMode m_Mode = EUploadMode::Create;
  int64_t m_ResumeOffset = 0;
};
