// One directory listing on its way from the LIST/NLST handler to a listing worker and back: what
// to list, for whom, and, once the worker is done, the text to send. Travels by value; carries the
// session's user handle, never the session.
#pragma once
#include <cstdint>
#include <string>

struct COptions;
class CMessageQueue;
class CUser;

// Thread messages of the listing service.
constexpr unsigned WM_LS_REQUEST = 0x40C;  // to a worker; the payload is the request
constexpr unsigned WM_LS_DONE = 0x40D;     // to the main thread; the payload is the request, WParam the handle

// The settings a listing reads, copied on the main thread when the request is posted, so a worker
// never reads the options while the main thread changes them.
struct SLsSettings {
  int m_VisualFileSystemType = 0;  // 0: client paths in UNIX style, otherwise as local paths
  bool m_ShowLinksAsFiles = true;
  std::string m_ServerName;
  int m_LsThreadPriority = 0;
  bool m_DisableIndex = false;
  bool m_DisableVisualFileDlCounter = false;

  static SLsSettings From(const COptions& options);
};

// Move-only: it owns one reference on its account (taken by AttachAccount, given back when the
// request dies, on whichever thread holds it last; the service makes that the main thread).
class LsRequest {
 public:
  LsRequest() = default;
  // asciiType: the session's transfer type is ASCII, so lines end in CR LF.
  LsRequest(uint32_t userHandle, std::string requestText, CUser* account, bool asciiType);
  ~LsRequest();
  LsRequest(LsRequest&& other) noexcept;
  LsRequest& operator=(LsRequest&& other) noexcept;
  LsRequest(const LsRequest&) = delete;
  LsRequest& operator=(const LsRequest&) = delete;

  // Takes a reference on the account (HoldUser) and gives back any previous one.
  void AttachAccount(CUser* account);
  CUser* Account() const { return m_Account; }

  // "%s %s%s%s": options, local path, "\" when a pattern follows, pattern; every "/" becomes "\".
  static std::string MakeRequestText(const std::string& options, const std::string& localPath,
                                     const std::string& pattern);
  static const char* LineEndFor(bool asciiType) { return asciiType ? "\r\n" : "\n"; }

  uint32_t m_UserHandle = 0;
  std::string m_RequestText;
  // The listed directory as the client names it ("/pub"): the "Index of" line shows this, never
  // the local path, which would tell clients where the server's disks lie.
  std::string m_ClientDirectory;
  std::string m_LineEnd = "\n";
  // The tree joins here when the virtual file system comes: a tree reference with one tree lock
  // taken by PostLsRequest and given back (CvfSys::Release) when the main thread drops the
  // request. Until then every listing is of the plain disk.

  // Filled by PostLsRequest on the main thread.
  SLsSettings m_Settings;
  CMessageQueue* m_DoneQueue = nullptr;

  // Filled by the worker: the listing text; its length is m_Result.size() (no NUL counted).
  std::string m_Result;

 private:
  void ReleaseAccount();

  CUser* m_Account = nullptr;
};
