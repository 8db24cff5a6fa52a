// Started by the launching tests: writes the command line it reads (GetCommandLineA) to the file
// named by COMMAND_LINE_RECORDER_OUT, then ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/command_line.h"

int main() {
  const char* out = std::getenv("COMMAND_LINE_RECORDER_OUT");
  if (out == nullptr) return 2;
  std::string tmp = std::string(out) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return 3;
  const char* text = GetCommandLineA();
  std::fwrite(text, 1, std::strlen(text), f);
  std::fclose(f);
  return std::rename(tmp.c_str(), out) == 0 ? 0 : 4;
}
