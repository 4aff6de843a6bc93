// Fontconfig keeps caches it never frees for the life of the process; the leak
// checker of sanitized builds is told to look past them.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
