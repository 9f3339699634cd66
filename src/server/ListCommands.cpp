// The command side of listings. The worker does the enumeration and formatting; here the request
// is built, checked and posted, and the session waits in Hold until the text comes back.
#include "server/ListCommands.h"

#include <memory>

#include "accounts/PathResolver.h"
#include "host/Log.h"
#include "host/Options.h"
#include "host/Text.h"
#include "platform/MessageQueue.h"
#include "server/CntrSock.h"
#include "server/FtpServer.h"
#include "server/Guarded.h"
#include "server/ReplyExpander.h"
#include "server/XmitFile.h"
#include "vfsys/LsRequest.h"
#include "vfsys/LsThread.h"

namespace {

// Returns the first index at or after pos that is not a space, or text.size() when only spaces
// remain; tabs are not skipped.
size_t SkipBlanks(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// Resolves the directory (or, failing that, its parent with the last component as a single
// entry); false when neither may be listed.
bool ResolveListing(CCntrSock& session, SLsArgument& argument, PathResult& pr) {
  const CUser* user = session.User();
  if (!user) return false;
  // First try: the whole argument as the directory, where an empty m_Directory means the current
  // directory.
  if (GetPath(user, argument.m_Directory, session.Directory().m_Current, FA_LIST, false, pr)) return true;
  // An empty argument has no last component to fall back on.
  if (argument.m_Directory.empty()) return false;
  size_t cut = argument.m_Directory.find_last_of("/\\");
  // For "pub/a.txt" the parent is "pub" and the name "a.txt"; for "/a.txt" the cut is 0, so the
  // parent stays "/"; for "a.txt" the parent is "" and the name is the whole argument.
  std::string parent = cut == std::string::npos ? "" : argument.m_Directory.substr(0, cut == 0 ? 1 : cut);
  std::string name = cut == std::string::npos ? argument.m_Directory : argument.m_Directory.substr(cut + 1);
  // The name becomes the listing's pattern without passing GetPath: its control bytes are refused here.
  if (name.empty() || HasControlBytes(name) ||
      !GetPath(user, parent, session.Directory().m_Current, FA_LIST, false, pr))
    return false;
  // Only this fallback adds "S" to the options, which marks the pattern as the single entry named.
  argument.m_Pattern = name;
  argument.m_Options += "S";
  return true;
}

// The path is resolved before the recursion switch is read, so a path that may not be listed gets
// the permission reply even with -R.
void RunListing(CCntrSock& session, const std::string& parameter, bool isList) {
  SLsArgument argument = SplitLsArgument(parameter, isList);
  PathResult pr;
  if (!ResolveListing(session, argument, pr)) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Permission denied.");
    return;
  }
  // The search covers the whole option string, but 'R' can only come from the client's letters,
  // since "-" and "l" are the only other ones.
  if (Options().m_DisableRecursiveList && argument.m_Options.find('R') != std::string::npos) {
    session.SendCtrlMsg(EXPAND_NORMAL, 550, "Recursive directory listings are disabled.");
    return;
  }
  LsRequest request(session.UserHandle(), LsRequest::MakeRequestText(argument.m_Options, pr.m_LocalPath,
                                                                     argument.m_Pattern),
                    session.User(), session.Transfer().m_Type == 0);
  request.m_ClientDirectory = pr.m_ClientPath;
  // If posting fails, the session keeps its state and no parameter is stored.
  if (!PostLsRequest(std::move(request))) {
    session.SendCtrlMsg(EXPAND_NORMAL, 451, "Failed to execute ls.");
    return;
  }
  // The stored parameter is read back when the finished listing arrives; Hold lasts until then.
  session.Transfer().m_LsParameter = parameter;
  session.SetState(SS_HOLD);
}

// The listing finds its session by user handle; if the session has closed or is going in the
// meantime, the result is dropped.
void _OnLsDone(SMessage& msg) {
  std::shared_ptr<LsRequest> done = TakeLsDone(msg);
  if (!done) return;
  CFtpServer* server = CFtpServer::Instance();
  CCntrSock* session = server ? server->FindSession(done->m_UserHandle) : nullptr;
  if (!session || session->IsGone()) return;
  StartListingTransfer(*session, std::move(done->m_Result), done->m_RequestText, session->Transfer().m_LsParameter);
}

}  // namespace

SLsArgument SplitLsArgument(const std::string& parameter, bool isList) {
  SLsArgument argument;
  size_t pos = SkipBlanks(parameter, 0);
  if (pos < parameter.size() && parameter[pos] == '-') {
    size_t end = parameter.find(' ', pos);
    if (end == std::string::npos) end = parameter.size();
    argument.m_Options += parameter.substr(pos + 1, end - pos - 1);
    pos = end;
  }
  if (isList) argument.m_Options += "l";
  pos = SkipBlanks(parameter, pos);
  // Everything after the blanks is the path, including any trailing blanks.
  std::string path = parameter.substr(pos);
  // Without "*" or "?" the path is only a directory and there is no pattern.
  if (path.find_first_of("*?") == std::string::npos) {
    argument.m_Directory = path;
    return argument;
  }
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    argument.m_Pattern = path;
    return argument;
  }
  argument.m_Directory = path.substr(0, cut == 0 ? 1 : cut);
  argument.m_Pattern = path.substr(cut + 1);
  return argument;
}

void OnList(CCntrSock& session, const std::string& parameter) { RunListing(session, parameter, true); }
void OnNlst(CCntrSock& session, const std::string& parameter) { RunListing(session, parameter, false); }

void OnLsDone(SMessage& msg) { FTP_GUARDED("CFtpServer::OnLsDone", _OnLsDone(msg)); }
