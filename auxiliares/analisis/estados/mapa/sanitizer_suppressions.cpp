// Built into estados-mapa and estados only under the sanitizers, where they
// render maps:
// fontconfig, which librsvg reaches through pango, keeps its font sets until
// the process ends and never frees them, and LeakSanitizer would fail every
// PNG and PDF run for it. The list of suppressions used stays off standard
// error, which the tests read.

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options();

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
