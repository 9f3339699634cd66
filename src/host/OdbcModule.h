// The optional transfer-logging plug-in: loaded at the end of start-up when present, told about
// every completed transfer, unloaded at shutdown. Main server thread only.
#pragma once
#include <string>

#include "platform/SharedLibrary.h"

class COdbcModule {
 public:
  using LogToOdbcFn = int (*)(long, const char*, long, const char*, const char*, long, int,
                              const char*);

  // Loads `fileName` when it can be found; logs its progress and failures.
  void Load(const std::string& fileName = "RUDIZUre.so");
  void Unload();
  bool IsLoaded() const { return m_LogToOdbc != nullptr; }
  LogToOdbcFn LogToOdbc() const { return m_LogToOdbc; }

 private:
  CSharedLibrary m_Library;
  LogToOdbcFn m_LogToOdbc = nullptr;
};

COdbcModule& OdbcModule();
