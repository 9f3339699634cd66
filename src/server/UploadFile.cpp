// Opening the file of an upload as its mode wants, and putting it in place at the end. Every seek
// and truncation is checked: a position that cannot be set must never turn into bytes sent from,
// or written at, the start of a file.
#include "server/UploadFile.h"

#include <random>

#include "platform/FileSystem.h"

namespace {

// The file being written is never shared: half a file must not be read or written by another.
constexpr unsigned kWriteFlags = CFile::modeWrite | CFile::shareExclusive;
constexpr int kTempNameTries = 16;
constexpr size_t kTempSuffixLength = 6;

std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(kTempSuffixLength, ' ');
  for (char& c : suffix) c = kLetters[pick(generator)];
  return suffix;
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

ETransferOpen PositionAtResumeOffset(CFile& file, int64_t resumeOffset) {
  int64_t length = file.GetLength();
  ETransferOpen result = ETransferOpen::Opened;
  if (length < 0)
    result = ETransferOpen::SeekFailed;
  else if (resumeOffset > length)
    result = ETransferOpen::ResumePastEnd;
  else if (file.Seek(resumeOffset, CFile::begin) != resumeOffset)
    result = ETransferOpen::SeekFailed;
  if (result != ETransferOpen::Opened) file.Close();
  return result;
}

CUploadFile::~CUploadFile() { Finish(false); }

ETransferOpen CUploadFile::Open(const std::string& target, EUploadMode mode, int64_t resumeOffset) {
  m_Target = target;
  m_Mode = mode;
  m_ResumeOffset = resumeOffset;
  switch (mode) {
    case EUploadMode::Replace:
      return OpenReplacement();
    case EUploadMode::Resume:
      return OpenForResume();
    case EUploadMode::Create:
      // Created, never opened over a file that took the free name meanwhile.
      return m_File.Open(target, kWriteFlags | CFile::modeCreateNew) ? ETransferOpen::Opened
                                                                       : ETransferOpen::OpenFailed;
    case EUploadMode::Append:
      if (!m_File.Open(target, kWriteFlags | CFile::modeCreate | CFile::modeNoTruncate))
        return ETransferOpen::OpenFailed;
      if (m_File.Seek(0, CFile::end) < 0) {
        m_File.Close();
        return ETransferOpen::SeekFailed;
      }
      return ETransferOpen::Opened;
  }
  return ETransferOpen::OpenFailed;
}

ETransferOpen CUploadFile::OpenReplacement() {
  int error = 0;
  // Held first: an upload over a file that another session reads is refused before anything is
  // received (it could not take the file's place at the end), and nobody opens the file while
  // its replacement runs, as with any file being written.
  if (!m_Held.Open(m_Target, kWriteFlags, &error) && error != ERROR_FILE_NOT_FOUND) return ETransferOpen::OpenFailed;
  std::string folder = FolderOf(m_Target);
  for (int i = 0; i < kTempNameTries; ++i) {
    std::string candidate = folder + UPLOAD_TEMP_PREFIX + RandomSuffix();
    if (m_File.Open(candidate, kWriteFlags | CFile::modeCreateNew, &error)) {
      m_TempPath = candidate;
      return ETransferOpen::Opened;
    }
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  m_Held.Close();
  platform::SetLastFsError(error);
  return ETransferOpen::OpenFailed;
}

ETransferOpen CUploadFile::OpenForResume() {
  int error = 0;
  // No file is as short as a file can be: a resume into it would leave a hole before the offset.
  if (!m_File.Open(m_Target, kWriteFlags, &error))
    return error == ERROR_FILE_NOT_FOUND ? ETransferOpen::ResumePastEnd : ETransferOpen::OpenFailed;
  return PositionAtResumeOffset(m_File, m_ResumeOffset);
}

CUploadFile::EFinish CUploadFile::Finish(bool complete) {
  if (!m_File.IsOpen() && m_TempPath.empty()) return EFinish::Kept;
  switch (m_Mode) {
    case EUploadMode::Replace: {
      if (!complete && m_File.GetLength() == 0) {
        Discard();
        return EFinish::Kept;
      }
      m_File.Close();
      m_Held.Close();
      bool replaced = platform::ReplaceFile(m_TempPath, m_Target);
      if (!replaced) {
        int error = platform::GetLastFsError();
        platform::DeleteFile(m_TempPath);
        platform::SetLastFsError(error);
      }
      m_TempPath.clear();
      return replaced ? EFinish::Replaced : EFinish::Failed;
    }
    case EUploadMode::Resume: {
      int64_t end = m_File.Seek(0, CFile::current);
      if (!complete && end == m_ResumeOffset) {
        m_File.Close();
        return EFinish::Kept;
      }
      // The old tail past the client's last byte would be taken for part of the upload.
      bool cut = end >= 0 && m_File.SetLength(end);
      m_File.Close();
      return cut ? EFinish::InPlace : EFinish::Failed;
    }
    case EUploadMode::Create:
    case EUploadMode::Append:
      break;
  }
  m_File.Close();
  return EFinish::InPlace;
}

void CUploadFile::Discard() {
  m_File.Close();
  if (!m_TempPath.empty()) platform::DeleteFile(m_TempPath);
  m_TempPath.clear();
  m_Held.Close();
}
