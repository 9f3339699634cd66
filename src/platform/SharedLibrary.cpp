// Optional plug-ins through dlopen: the usual library search first, then the program's own folder,
// which is where an installation puts its modules.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/FileSystem.h"
#include "platform/Host.h"

CSharedLibrary::~CSharedLibrary() { Unload(); }

bool CSharedLibrary::Load(const std::string& fileName) {
  Unload();
  m_Handle = dlopen(fileName.c_str(), RTLD_NOW);
  // A name with a "/" is a path already; only a bare name gets the second place to look.
  if (!m_Handle && fileName.find('/') == std::string::npos) {
    std::string besideProgram = platform::ProgramFolder() + "/" + fileName;
    m_Handle = dlopen(besideProgram.c_str(), RTLD_NOW);
  }
  if (!m_Handle) platform::SetLastFsError(ERROR_MOD_NOT_FOUND);
  return m_Handle != nullptr;
}

void* CSharedLibrary::Symbol(const std::string& name) const {
  return m_Handle ? dlsym(m_Handle, name.c_str()) : nullptr;
}

void CSharedLibrary::Unload() {
  if (m_Handle) dlclose(m_Handle);
  m_Handle = nullptr;
}
