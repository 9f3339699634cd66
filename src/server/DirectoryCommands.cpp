// Replies that carry a client's path are sent raw, so a "[" in a directory name never opens a
// file; paths in replies and log lines keep only their last 127 characters.
#include "server/DirectoryCommands.h"

#include "accounts/PathResolver.h"
#include "accounts/TreeOperations.h"
#include "host/Log.h"
#include "platform/FileSystem.h"
#include "server/CntrSock.h"
#include "server/ReplyExpander.h"

namespace {

constexpr size_t kPathTail = 127;

std::string Tail(const std::string& path) { return ShortenTail(path, kPathTail); }

// Serves both CWD and CDUP: GetPath resolves the argument against the current client directory
// with the change-directory right. The session's directory changes only on success, so a refused
// request leaves it as it was.
void ChangeDirectory(CCntrSock& session, const std::string& path) {
  PathResult pr;
  if (!GetPath(session.User(), path, session.Directory().m_Current, FA_CHDIR, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  // The local and client paths are set together from one PathResult, so they always name the same
  // place.
  session.Directory().m_CurrentLocal = pr.m_LocalPath;
  session.Directory().m_Current = pr.m_ClientPath;
  // The new path reaches this reply only through the [$curdir] variable, never as literal text in
  // the template.
  session.SendCtrlMsg(EXPAND_NORMAL, 250, "[$dirmsg]\"[$curdir]\" is current directory.");
}

}  // namespace

void OnCwd(CCntrSock& session, const std::string& parameter) { ChangeDirectory(session, parameter); }

// ".." goes through the same resolution and permission check as a CWD argument.
void OnCdup(CCntrSock& session, const std::string&) { ChangeDirectory(session, ".."); }

// Sent raw and not shortened: the client gets its whole current path, brackets included.
void OnPwd(CCntrSock& session, const std::string&) {
  session.SendCtrlMsg(EXPAND_RAW, 257,
                      StringPrintf("\"%s\" is current directory.", session.Directory().m_Current.c_str()));
}

// Checks the right, maps to a disk path, creates the directory, then registers it with the tree.
void OnMkd(CCntrSock& session, const std::string& parameter) {
  const CUser* user = session.User();
  PathResult pr;
  if (!GetPath(user, parameter, session.Directory().m_Current, FA_MKDIR, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  CTreeOperations& tree = TreeOperations();
  std::string realPath = tree.MapToDiskPath(user, pr.m_LocalPath);
  // An empty mapping means the tree gave no disk location; it is answered like a failed creation.
  if (realPath.empty() || !platform::CreateDirectory(realPath)) {
    session.SendCtrlMsg(EXPAND_RAW, 550,
                        StringPrintf("Failed to create directory.\"%s\"", Tail(pr.m_ClientPath).c_str()));
    // The log line carries the local path, the reply only the client path, so the client never
    // sees the local layout.
    session.Log(LC_WARNING, StringPrintf("Failed to create directory.\"%s\"", Tail(pr.m_LocalPath).c_str()));
    return;
  }
  tree.AddFile(user, realPath, 0);
  session.SendCtrlMsg(EXPAND_RAW, 257, StringPrintf("\"%s\" created.", Tail(pr.m_ClientPath).c_str()));
  session.Log(LC_FILE, StringPrintf("\"%s\" created.", Tail(realPath).c_str()));
}

void OnRmd(CCntrSock& session, const std::string& parameter) {
  const CUser* user = session.User();
  PathResult pr;
  if (!GetPath(user, parameter, session.Directory().m_Current, FA_RMDIR, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  CTreeOperations& tree = TreeOperations();
  // Mapped first: once removed, the tree no longer knows where the directory lay.
  std::string realPath = tree.MapToDiskPath(user, pr.m_LocalPath);
  if (!tree.DeleteFile(user, pr.m_LocalPath, true)) {
    // Read at once, before the replies and logging can make further file-system calls.
    unsigned error = static_cast<unsigned>(platform::GetLastFsError());
    session.SendCtrlMsg(EXPAND_RAW, 550,
                        StringPrintf("Failed to remove directory.\"%s\"", Tail(pr.m_ClientPath).c_str()));
    session.Log(LC_WARNING,
                StringPrintf("(%u) Failed to remove directory.\"%s\"", error, Tail(realPath).c_str()));
    return;
  }
  // 250, the one code FTP clients accept for a completed RMD; they report anything else as a failure.
  session.SendCtrlMsg(EXPAND_RAW, 250, StringPrintf("\"%s\" deleted.", Tail(pr.m_ClientPath).c_str()));
  session.Log(LC_FILE, StringPrintf("\"%s\" deleted.", Tail(realPath).c_str()));
}
