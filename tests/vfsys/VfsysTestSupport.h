// Shared fixtures of the listing tests: a log whose lines a test can read, a temporary folder that
// is drive D:, an account that may list all of D:, and requests built the way the LIST handler
// builds them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accounts/FileAccessTab.h"
#include "accounts/User.h"
#include "accounts/UserDbFile.h"
#include "host/Log.h"
#include "host/Options.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "vfsys/LsRequest.h"

class CVfsLogCapture {
 public:
  CVfsLogCapture() : m_Log(Settings()) {
    m_Log.AttachList([this](const std::string& line) { m_Lines.push_back(line); });
    SetTheLog(&m_Log);
  }
  ~CVfsLogCapture() {
    SetTheLog(nullptr);
    m_Log.AttachList(nullptr);
  }
  // Lines written from other threads reach the list on the next flush (this thread's).
  int Count(const std::string& text) {
    m_Log.Flush();
    return static_cast<int>(std::count_if(m_Lines.begin(), m_Lines.end(), [&text](const std::string& line) {
      size_t close = line.find("] ");
      return close != std::string::npos && line.substr(close + 2) == text;
    }));
  }
  std::string Text() {
    m_Log.Flush();
    std::string out;
    for (const std::string& line : m_Lines) out += line + "\n";
    return out;
  }

 private:
  static SLogSettings Settings() {
    SLogSettings s;
    s.m_Debug = s.m_Errors = s.m_InOut = s.m_Security = s.m_Warnings = s.m_FileAccess = true;
    s.m_LogFile.clear();
    s.m_ViewLines = 100000;
    return s;
  }
  std::vector<std::string> m_Lines;
  CLog m_Log;
};

// A fresh folder mapped as drive D: (C: stays the host root).
class CDriveFolder {
 public:
  CDriveFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-ls-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_Host = std::filesystem::canonical(mkdtemp(buffer.data())).string();
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}, SDrive{'D', m_Host, DRIVE_FIXED, "DATA"}});
  }
  ~CDriveFolder() {
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
    std::error_code ec;
    std::filesystem::remove_all(m_Host, ec);
  }
  std::string Host(const std::string& relative = "") const { return relative.empty() ? m_Host : m_Host + "/" + relative; }
  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(Host(relative)); }
  // A file of `size` bytes (sparse beyond its content) modified at `modifyTime` (0: now).
  void MakeFile(const std::string& relative, uint64_t size = 1, int64_t modifyTime = 0,
                const std::string& content = "") const {
    std::filesystem::path p = Host(relative);
    std::filesystem::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    std::filesystem::resize_file(p, std::max<uint64_t>(size, content.size()));
    if (modifyTime) SetTime(relative, modifyTime);
  }
  void SetTime(const std::string& relative, int64_t modifyTime) const {
    std::string win = "D:\\" + relative;
    std::replace(win.begin(), win.end(), '/', '\\');
    ASSERT_TRUE(platform::SetFileTime(win, modifyTime)) << win;
  }
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, Host(relative));
  }

 private:
  std::string m_Host;
};

// Every test starts from the built-in records plus a user "lister" whose root and home are D:
// with list and read allowed, recursively.
class CListerAccount {
 public:
  CListerAccount() {
    CUser::FreeAll();
    CUserDbFile::CreateBuiltIns();
    CUser::FirstDefault()->m_Paths.SetNewRecordList();
    m_User = CUser::CreateUser("lister", KIND_USER);
    m_User->Commit();
    AddPath("D:\\", 1, 0, "");
    CUser::ResolveAll();
  }
  ~CListerAccount() { CUser::FreeAll(); }
  // root: the entry is the root and home; deny: a DENY entry; alias: a mapping shown in the root.
  void AddPath(const std::string& path, int root, int deny, const std::string& alias) {
    SStoredPathFields f;
    f.m_List = f.m_Read = 1;
    f.m_Recursive = 1;
    f.m_Root = f.m_Home = root;
    f.m_Deny = deny;
    f.m_Mapping = alias.empty() ? 0 : 1;
    m_User->m_Paths.InsertStored(path, alias, f);
    CUser::ResolveAll();
  }
  CUser* User() const { return m_User; }

 private:
  CUser* m_User = nullptr;
};

// Options the listing reads, restored after each test.
class COptionsGuard {
 public:
  COptionsGuard() : m_Saved(Options()) {
    Options().m_VisualFileSystemType = 0;
    Options().m_ShowLinksAsFiles = 1;
  }
  ~COptionsGuard() { Options() = m_Saved; }

 private:
  COptions m_Saved;
};

// Lines of a listing without their ends; `lineEnd` must end every line.
inline std::vector<std::string> SplitLines(const std::string& text, const std::string& lineEnd = "\n") {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(lineEnd, pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + lineEnd.size();
  }
  return lines;
}

inline std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}
