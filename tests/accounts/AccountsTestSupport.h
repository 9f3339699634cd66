// Shared fixtures of the account tests: a log whose lines the test can read, a temporary folder
// that is the working directory for the test, and a database reset to the built-in records.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "accounts/User.h"
#include "accounts/UserDbFile.h"
#include "host/Log.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"

// Installs a process-wide log with every category on and collects its lines.
class CLogCapture {
 public:
  CLogCapture() : m_Lines(), m_Log(Settings()) {
    m_Log.AttachList([this](const std::string& line) { m_Lines.push_back(line); });
    SetTheLog(&m_Log);
  }
  ~CLogCapture() {
    SetTheLog(nullptr);
    m_Log.AttachList(nullptr);
  }

  const std::vector<std::string>& Lines() {
    m_Log.Flush();
    return m_Lines;
  }
  void Clear() {
    m_Log.Flush();
    m_Lines.clear();
  }
  // A line of exactly this text, carrying at least the category letter given.
  bool Has(const std::string& text, char category = 0) {
    for (const std::string& line : Lines()) {
      size_t close = line.find("] ");
      if (close == std::string::npos || line.substr(close + 2) != text) continue;
      if (category == 0 || line.substr(0, line.find(' ')).find(category) != std::string::npos) return true;
    }
    return false;
  }
  // Every line, for failure messages.
  std::string Text() {
    std::string out;
    for (const std::string& line : Lines()) out += line + "\n";
    return out;
  }
  bool HasContaining(const std::string& part) {
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static SLogSettings Settings() {
    SLogSettings s;
    s.m_Debug = s.m_Errors = s.m_InOut = s.m_Security = s.m_Warnings = s.m_FileAccess = true;
    s.m_LogFile.clear();
    s.m_ViewLines = 1000;
    return s;
  }
  std::vector<std::string> m_Lines;  // before the log: the log's last flush may still add lines
  CLog m_Log;
};

// A fresh temporary folder as the working directory; C: is the host root.
class CTempFolder {
 public:
  CTempFolder() {
    CDriveTable::Instance().SetDrives({SDrive{'C', "/", DRIVE_FIXED, ""}});
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-acc-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_Host = mkdtemp(buffer.data());
    m_Previous = std::filesystem::current_path().string();
    platform::SetCurrentDirectory(m_Host);
  }
  ~CTempFolder() {
    platform::SetCurrentDirectory(m_Previous);
    std::error_code ec;
    std::filesystem::remove_all(m_Host, ec);
  }
  const std::string& Host() const { return m_Host; }
  // Windows form of a path inside the folder ("" for the folder itself); relative uses '/'.
  std::string Win(const std::string& relative = "") const {
    std::string host = relative.empty() ? m_Host : m_Host + "/" + relative;
    std::optional<std::string> win = CDriveTable::Instance().ToWindowsPath(host);
    if (!win) ADD_FAILURE() << "no Windows form for " << host;
    return win.value_or("");
  }
  void MakeDir(const std::string& relative) const { std::filesystem::create_directories(m_Host + "/" + relative); }
  void MakeFile(const std::string& relative, const std::string& content = "x") const;

 private:
  std::string m_Host;
  std::string m_Previous;
};

inline void CTempFolder::MakeFile(const std::string& relative, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(m_Host) / relative;
  std::filesystem::create_directories(p.parent_path());
  FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

// Every test starts from the built-in records, resolved.
class CAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CUser::FreeAll();
    CUserDbFile::CreateBuiltIns();
    CUser::ResolveAll();
    m_Log.Clear();
  }
  void TearDown() override { CUser::FreeAll(); }

  // A committed, resolved user in group "ftp".
  CUser* AddUser(const std::string& name) {
    CUser* u = CUser::CreateUser(name, KIND_USER);
    u->ResolveLinks();
    return u;
  }
  CUser* Record(const std::string& name, int32_t kind) { return CUser::FindUser(name, kind, true); }

  CLogCapture m_Log;
};
