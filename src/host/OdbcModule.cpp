// The plug-in is looked up by the two decorated export names that logging modules are built with
// and installed under. The GNU linker reads "@@" in
// a symbol name as a symbol version, so a shared library built with it cannot export those names;
// such a plug-in exports the plain C names instead, which are looked up second.
#include "host/OdbcModule.h"

#include "host/Log.h"

namespace {
void* FindExport(const CSharedLibrary& library, const char* decorated, const char* plain) {
  void* address = library.Symbol(decorated);
  return address ? address : library.Symbol(plain);
}
}  // namespace

void COdbcModule::Load(const std::string& fileName) {
  if (!m_Library.Load(fileName)) return;
  Log(LC_SYSTEM, "Initializing ODBC log module...");
  auto initialize = reinterpret_cast<int (*)()>(FindExport(m_Library, "?Initialize@@YAHXZ", "Initialize"));
  if (!initialize) {
    Log(LC_ERROR, "Failed to get pointer to Initialize()");
    m_Library.Unload();
    return;
  }
  if (initialize() == 0) {
    Log(LC_ERROR, "Failed to initialize the ODBC log module");
    m_Library.Unload();
    return;
  }
  m_LogToOdbc = reinterpret_cast<LogToOdbcFn>(FindExport(m_Library, "?LogToODBC@@YAHJPBDJ00JH0@Z", "LogToODBC"));
  Log(LC_SYSTEM, "ODBC log module is loaded and initialized OK.");
}

void COdbcModule::Unload() {
  m_LogToOdbc = nullptr;
  m_Library.Unload();
}

COdbcModule& OdbcModule() {
  static COdbcModule module;
  return module;
}
