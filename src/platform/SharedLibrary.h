// An optional plug-in library loaded at run time and its exported symbols. Owns its handle and
// unloads it when destroyed; load and unload on one thread, Symbol from any while loaded. A failed
// Load leaves ERROR_MOD_NOT_FOUND as the thread's last file-system error.
#pragma once
#include <string>

class CSharedLibrary {
 public:
  CSharedLibrary() = default;
  ~CSharedLibrary();
  CSharedLibrary(const CSharedLibrary&) = delete;
  CSharedLibrary& operator=(const CSharedLibrary&) = delete;

  // Looks on the library search path, then next to the running program.
  bool Load(const std::string& fileName);
  void* Symbol(const std::string& name) const;
  void Unload();
  bool IsLoaded() const { return m_Handle != nullptr; }

 private:
  void* m_Handle = nullptr;
};
