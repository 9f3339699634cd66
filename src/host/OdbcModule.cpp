// The plug-in keeps the two decorated export names of the old module, so a module built for the
// old program's interface can be rebuilt for this one without renaming anything.
#include "host/OdbcModule.h"

#include "host/Log.h"

void COdbcModule::Load(const std::string& fileName) {
  if (!m_Library.Load(fileName)) return;
  Log(LC_SYSTEM, "Initializing ODBC log module...");
  auto initialize = reinterpret_cast<int (*)()>(m_Library.Symbol("?Initialize@@YAHXZ"));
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
  m_LogToOdbc = reinterpret_cast<LogToOdbcFn>(m_Library.Symbol("?LogToODBC@@YAHJPBDJ00JH0@Z"));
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
