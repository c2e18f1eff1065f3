/* A DLL the artifact check must refuse: it exports a symbol of its own, and
   built the way the module must not be (-shared-libgcc) its thread-local
   comes from libgcc's DLL, as CMake's default C++ link made happen once. */
__thread int calls;

__declspec(dllexport) int hwcrc_extra_export(void) { return ++calls; }
