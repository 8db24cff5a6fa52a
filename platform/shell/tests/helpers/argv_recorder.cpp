// Started by the launching tests: writes its arguments (NUL-separated, after argv[0]) and its
// working folder to the file named by ARGV_RECORDER_OUT, then ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("ARGV_RECORDER_OUT");
  if (out == nullptr) return 2;
  std::string tmp = std::string(out) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return 3;
  char cwd[4096] = {};
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  std::fwrite(cwd, 1, std::char_traits<char>::length(cwd) + 1, f);
  for (int i = 1; i < argc; ++i)
    std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, f);
  std::fclose(f);
  return std::rename(tmp.c_str(), out) == 0 ? 0 : 4;
}
