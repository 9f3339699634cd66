// The transfer commands. Each reads top to bottom: resolve, check in the fixed order, set the
// opening text, start. The replies of every refusal are literal here.
#include "server/TransferCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "accounts/PathResolver.h"
#include "accounts/TreeOperations.h"
#include "accounts/User.h"
#include "host/Log.h"
#include "host/Options.h"
#include "host/Text.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "server/CntrSock.h"
#include "server/ListCommands.h"
#include "server/ReplyExpander.h"
#include "server/XmitFile.h"

namespace {

constexpr size_t kPathTail = 127;
constexpr int kUniqueNameTries = 24;

std::string Tail(const std::string& path) { return ShortenTail(path, kPathTail); }

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// RETR of a generated index file becomes a listing while the tree runs; true when it did.
bool RetrOfIndexFile(CCntrSock& session, const std::string& parameter) {
  if (!TreeOperations().IsTreeRunning() || Options().m_DisableIndex) return false;
  std::string name = LastComponent(parameter);
  if (EqualNoCase(name, ".index.txt")) {
    OnNlst(session, "-1I " + parameter.substr(0, parameter.size() - name.size()));
    return true;
  }
  if (EqualNoCase(name, ".sysidx.txt")) {
    OnNlst(session, "-1IR /");
    return true;
  }
  return false;
}

// The ratio check of RETR; false after the 450 reply.
bool PassesRatio(CCntrSock& session, const CUser& user, int64_t sizeBytes) {
  int32_t forEach = 0;
  int32_t put = 0;
  int32_t unit = -1;
  int32_t mode = user.GetRatio(forEach, put, unit);
  if (mode == RATIO_NONE) return true;
  bool inFiles = unit == RATIO_UNIT_FILES;
  bool perSession = mode == RATIO_SESSION;
  int64_t uploaded = inFiles ? (perSession ? session.Counters().m_UploadedFiles : user.m_History.m_UploadFiles)
                             : (perSession ? session.Counters().m_UploadedKbytes : user.m_History.m_UploadKb);
  int64_t downloaded = inFiles ? (perSession ? session.Counters().m_DownloadedFiles : user.m_History.m_DownloadFiles)
                               : (perSession ? session.Counters().m_DownloadedKbytes : user.m_History.m_DownloadKb);
  if (IsWithinRatio(inFiles, uploaded, downloaded, forEach, put, sizeBytes)) return true;
  if (inFiles) {
    session.SendCtrlMsg(EXPAND_NORMAL, 450, "Download limit exeeded. Please upload and try again.\n", true);
    session.SendCtrlMsg(EXPAND_NORMAL, 450, "Credit: [$credit] file(s).");
    return false;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 450, "Download limit exeeded. Please upload and try again.\n", true);
  session.SendCtrlMsg(EXPAND_NORMAL, 450, "You can take [$dlratio] bytes(s) for each [$ulratio] bytes(s) you upload.\n",
                      true);
  session.SendCtrlMsg(EXPAND_NORMAL, 450,
                      StringPrintf("Credit: [$credit] Kbytes.  Length of requested file: %lld Kbytes.",
                                   static_cast<long long>(sizeBytes / 1024 + 1)));
  return false;
}

// The steps every upload shares. stou: the opening text names only the file.
void CommonUpload(CCntrSock& session, const PathResult& pr, bool stou) {
  const CUser* user = session.User();
  std::string real = RealPathOf(user, pr.m_LocalPath);
  std::string root = real.size() >= 3 && real[2] == '\\' ? real.substr(0, 3) : real;
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  if (!platform::GetDiskFreeSpace(root, freeBytes, totalBytes)) freeBytes = 0;
  if (freeBytes / 1024 < static_cast<uint64_t>(std::max(Options().m_MinFreeDiskspaceKb, 0))) {
    session.SendCtrlMsg(EXPAND_NORMAL, 552, "Low on free diskspace ([$diskfree] Kb available). Upload denied.");
    session.Log(LC_DEBUG, "Upload rejected due to low free diskspace");
    return;
  }
  if (stou)
    session.Transfer().m_Status = "FILE: " + pr.m_ClientPath.substr(pr.m_ClientPath.find_last_of('/') + 1);
  else
    session.Transfer().m_Status =
        StringPrintf("Ready to receive \"%s\". Mode %s Type %s.", Tail(pr.m_ClientPath).c_str(),
                     XferModeName(session.Transfer().m_Mode), XferTypeName(session.Transfer().m_Type));
  // A new file replaces the old one only when the upload ends, so an upload that breaks before
  // its first byte leaves the old file whole. APPE, and STOR with a resume offset, write in place.
  EUploadMode mode = stou                          ? EUploadMode::Create
                     : session.Transfer().m_Append            ? EUploadMode::Append
                     : session.Transfer().m_ResumeOffset > 0  ? EUploadMode::Resume
                                                   : EUploadMode::Replace;
  StartUpload(session, pr.m_LocalPath, mode);
  session.Transfer().m_Append = false;
}

// STOR and APPE. Only STOR checks for a duplicate: appending adds to a file the client already
// has on the server.
void StoreOrAppend(CCntrSock& session, const std::string& parameter, bool append) {
  session.Transfer().m_Append = append;
  const CUser* user = session.User();
  PathResult pr;
  if (!user || !GetPath(user, parameter, session.Directory().m_Current, FA_WRITE, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  if (!append && user->DenyDupeUploads() && !IsDupeException(user, pr.m_Name) &&
      TreeOperations().IsDuplicate(pr.m_LocalPath)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied. This file already exist on the system.");
    return;
  }
  CommonUpload(session, pr, false);
}

}  // namespace

int64_t ParseRestOffset(const std::string& parameter) {
  size_t pos = 0;
  while (pos < parameter.size() && std::isspace(static_cast<unsigned char>(parameter[pos]))) ++pos;
  bool negative = false;
  if (pos < parameter.size() && (parameter[pos] == '+' || parameter[pos] == '-')) negative = parameter[pos++] == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = INT64_MAX / 10 - 9;
  while (pos < parameter.size() && parameter[pos] >= '0' && parameter[pos] <= '9') {
    // An offset past any file size is as good as a huge one: stop growing before it overflows.
    if (value < kLimit) value = value * 10 + (parameter[pos] - '0');
    ++pos;
  }
  return negative ? -value : value;
}

bool IsWithinRatio(bool inFiles, int64_t uploaded, int64_t downloaded, int64_t downloadFactor, int64_t uploadFactor,
                   int64_t sizeBytes) {
  if (inFiles) return uploaded * downloadFactor > downloaded * uploadFactor;
  return uploaded * downloadFactor >= sizeBytes / 1024 + 1 + downloaded * uploadFactor;
}

void OnRest(CCntrSock& session, const std::string& parameter) {
  session.Transfer().m_ResumeOffset = ParseRestOffset(parameter);
  if (session.Transfer().m_ResumeOffset == 0) {
    session.SendCtrlMsg(EXPAND_NORMAL, 501, "Required byte offset parameter bad or missing");
    return;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 350,
                      StringPrintf("REST supported. Ready to resume at byte offset %lld.",
                                   static_cast<long long>(session.Transfer().m_ResumeOffset)));
}

void OnRetr(CCntrSock& session, const std::string& parameter) {
  if (RetrOfIndexFile(session, parameter)) return;
  const CUser* user = session.User();
  PathResult pr;
  if (!user || !GetPath(user, parameter, session.Directory().m_Current, FA_READ, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  session.Transfer().m_FreeFile = TreeOperations().IsFreeDownload(pr.m_LocalPath);
  if (!session.Transfer().m_FreeFile && !PassesRatio(session, *user, pr.m_Size)) return;
  // On the plain disk the file is opened here: its size comes from the open descriptor and the
  // transfer sends from it. Where that open fails, the status and the transfer's own open answer.
  std::unique_ptr<CFile> file = TreeOperations().IsTreeRunning() ? nullptr : OpenDownloadFile(pr.m_LocalPath);
  SFileStatus status;
  if (file) {
    status.m_Size = static_cast<uint64_t>(file->LengthAtOpen());
  } else if (!TreeOperations().Stat(pr.m_LocalPath, status)) {
    session.Log(LC_WARNING, "ParseCommand(): _stat() failed on  file. Can't send.");
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  int64_t size = static_cast<int64_t>(status.m_Size);
  session.Transfer().m_Status =
      StringPrintf("Sending \"%s\" (%.lld bytes). Mode %s Type %s.", Tail(pr.m_ClientPath).c_str(),
                   static_cast<long long>(size), XferModeName(session.Transfer().m_Mode),
                   XferTypeName(session.Transfer().m_Type));
  StartDownload(session, pr.m_LocalPath, size, std::move(file));
}

void OnStor(CCntrSock& session, const std::string& parameter) { StoreOrAppend(session, parameter, false); }

void OnAppe(CCntrSock& session, const std::string& parameter) { StoreOrAppend(session, parameter, true); }

void OnStou(CCntrSock& session, const std::string& parameter) {
  // A flag left by a refused APPE must not keep an old file's content.
  session.Transfer().m_Append = false;
  const CUser* user = session.User();
  if (!user) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  std::string name = parameter.empty() ? user->m_Name : parameter;
  PathResult pr;
  for (int i = 0; i <= kUniqueNameTries; ++i) {
    std::string candidate = i == 0 ? name : StringPrintf("%s(%d)", name.c_str(), i);
    if (GetPath(user, candidate, session.Directory().m_Current, FA_WRITE | FA_UNIQUE, false, pr)) {
      CommonUpload(session, pr, true);
      return;
    }
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
}
