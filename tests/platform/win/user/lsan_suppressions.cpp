// The leak checker of sanitizer builds asks the program for its suppressions: fontconfig keeps
// caches for the life of the process, which are not leaks of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
