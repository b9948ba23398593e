// The leak checker of sanitizer builds asks the program for its suppressions: fontconfig, the
// sound server's client library and D-Bus keep blocks for the life of the process, which are not
// leaks of ours (scripts/lsan.supp lists the same for the rest). It is asked not to list the
// suppressions it used either, since tests compare what a program prints on standard error.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpulse.so\nleak:libpulsecommon\nleak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
