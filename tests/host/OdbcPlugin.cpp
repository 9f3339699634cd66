// A transfer-logging plug-in for the start-up tests, built three ways: one that initialises, one
// whose Initialize answers 0, one without the Initialize export. It exports the plain C names,
// as any plug-in linked with the GNU linker must.

#if !defined(PLUGIN_WITHOUT_INITIALIZE)
extern "C" int Initialize() { return PLUGIN_INITIALIZE_RESULT; }
#endif

extern "C" int LogToODBC(long, const char*, long, const char*, const char*, long, int, const char*) { return 1; }
