// A transfer-logging plug-in for the start-up tests, built three ways: one that initialises, one
// whose Initialize answers 0, one without the Initialize export.
#include <cstdio>

#if !defined(PLUGIN_WITHOUT_INITIALIZE)
extern "C" int PluginInitialize() asm("?Initialize@@YAHXZ");
extern "C" int PluginInitialize() { return PLUGIN_INITIALIZE_RESULT; }
#endif

extern "C" int PluginLogToOdbc(long, const char*, long, const char*, const char*, long, int, const char*) asm(
    "?LogToODBC@@YAHJPBDJ00JH0@Z");
extern "C" int PluginLogToOdbc(long, const char*, long, const char*, const char*, long, int, const char*) {
  return 1;
}
