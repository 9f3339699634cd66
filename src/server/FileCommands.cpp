// Replies that carry a client's path or argument are sent raw; paths in replies and log lines
// keep only their last 127 characters.
#include "server/FileCommands.h"

#include <chrono>
#include <cinttypes>

#include "accounts/PathResolver.h"
#include "accounts/TreeOperations.h"
#include "host/Log.h"
#include "host/Options.h"
#include "host/Text.h"
#include "server/CntrSock.h"
#include "server/ReplyExpander.h"

namespace {

constexpr size_t kPathTail = 127;

std::string Tail(const std::string& path) { return ShortenTail(path, kPathTail); }

// The listing service generates these two index files on request: no disk entry stands behind them.
bool IsGeneratedIndexName(const std::string& parameter) {
  return !Options().m_DisableIndex && (EqualNoCase(parameter, ".index.txt") || EqualNoCase(parameter, ".sysidx.txt"));
}

// SIZE and MDTM: the file, or the reply that says why there is none.
bool ResolvePlainFile(CCntrSock& session, const std::string& parameter, PathResult& pr) {
  const CUser* user = session.User();
  if (GetPath(user, parameter, session.Directory().m_Current, FA_READ, false, pr)) return true;
  PathResult listable;
  if (GetPath(user, parameter, session.Directory().m_Current, FA_LIST, false, listable))
    session.SendCtrlMsg(EXPAND_RAW, 550, StringPrintf("%s: not a plain file.", parameter.c_str()));
  else
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
  return false;
}

}  // namespace

std::string MdtmTimeText(int64_t seconds) {
  using namespace std::chrono;
  sys_seconds when{std::chrono::seconds(seconds)};
  sys_days day = floor<days>(when);
  year_month_day date(day);
  hh_mm_ss<std::chrono::seconds> time(when - day);
  return StringPrintf("%04d%02u%02u%02d%02d%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
}

void OnDele(CCntrSock& session, const std::string& parameter) {
  const CUser* user = session.User();
  PathResult pr;
  if (!GetPath(user, parameter, session.Directory().m_Current, FA_DELETE, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  if (!TreeOperations().DeleteFile(user, pr.m_LocalPath, true)) {
    session.Log(LC_WARNING, Tail(StringPrintf("Failed to delete file: '%s'.", pr.m_LocalPath.c_str())));
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  session.Log(LC_DEBUG,
              StringPrintf("File: '%s' is deleted due to valid DELE command.", Tail(pr.m_LocalPath).c_str()));
  session.SendCtrlMsg(EXPAND_RAW, 250, StringPrintf("\"%s\" deleted.", Tail(pr.m_ClientPath).c_str()));
}

void OnRnfr(CCntrSock& session, const std::string& parameter) {
  // A refused RNFR still counts as the command before RNTO: the source of an earlier RNFR must not
  // be renamed then.
  session.Directory().m_RenameSource.clear();
  const CUser* user = session.User();
  PathResult pr;
  // A file that may be deleted, else a directory that may be removed.
  if (!GetPath(user, parameter, session.Directory().m_Current, FA_DELETE, false, pr) &&
      !GetPath(user, parameter, session.Directory().m_Current, FA_RMDIR, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 350, "Requested file action pending further information.");
  session.Directory().m_RenameSource = pr.m_LocalPath;
}

// The directory part of the argument takes part in the permission check only: the entry always
// stays in the directory of the rename source.
void OnRnto(CCntrSock& session, const std::string& parameter) {
  if (parameter.find_first_of("\\:") != std::string::npos) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied. 'To' must be a filename, not a path.");
    return;
  }
  const CUser* user = session.User();
  PathResult pr;
  if (!GetPath(user, parameter, session.Directory().m_Current, FA_WRITE, false, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  size_t cut = pr.m_LocalPath.find_last_of('\\');
  if (cut == std::string::npos || cut + 1 == pr.m_LocalPath.size()) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied. Internal error.");
    return;
  }
  std::string newName = pr.m_LocalPath.substr(cut + 1);
  // The entry lands in the source's folder, which the check above did not see.
  const std::string& source = session.Directory().m_RenameSource;
  if (IsServerOwnPath(source.substr(0, source.find_last_of('\\') + 1) + newName, FA_WRITE)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  if (!TreeOperations().RenameFile(user, session.Directory().m_RenameSource, newName)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 450, "File system error. Requested file action aborted.");
    return;
  }
  session.SendCtrlMsg(EXPAND_NORMAL, 250, "Requested file action okay, completed.");
}

void OnSize(CCntrSock& session, const std::string& parameter) {
  if (IsGeneratedIndexName(parameter)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 213, "0");
    return;
  }
  PathResult pr;
  if (!ResolvePlainFile(session, parameter, pr)) return;
  session.SendCtrlMsg(EXPAND_NORMAL, 213, StringPrintf("%" PRId64, pr.m_Size));
}

void OnMdtm(CCntrSock& session, const std::string& parameter) {
  if (IsGeneratedIndexName(parameter)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 213, "19900101000000");
    return;
  }
  PathResult pr;
  if (!ResolvePlainFile(session, parameter, pr)) return;
  session.SendCtrlMsg(EXPAND_NORMAL, 213, MdtmTimeText(pr.m_Time));
}
