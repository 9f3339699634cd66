// An optional plug-in library loaded at run time and its exported symbols.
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
