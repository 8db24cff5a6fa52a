// Leaks the sanitizer build must not count against us: fontconfig keeps a few blocks from its
// first configuration load for the life of the process and never frees them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
