/*
 * Delivers debug texts to an installed sink or, without one, to the place the environment names.
 * Wide texts are converted first, so both exported calls end in the same emit step, which shares
 * one mutex with the sink's setter.
 */
#include "platform/fs/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "platform/fs/root.h"

namespace pallux::fs {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DebugSink& currentSink() {
  static DebugSink sink;
  return sink;
}

void emit(std::string_view text) {
  // The lock stays held while the sink runs, so texts arrive one at a time. A sink must not call
  // OutputDebugString or setDebugSink itself, because this mutex is not recursive.
  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    currentSink()(text);
    return;
  }
  const char* where = std::getenv("PALLUX_DEBUG_OUTPUT");
  if (where == nullptr) return;
  if (std::strcmp(where, "stderr") == 0) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  } else if (std::strcmp(where, "log") == 0) {
    std::error_code error;
    std::filesystem::create_directories(pallux::fs::root(), error);
    std::string path = (pallux::fs::root() / "debug.log").string();
    // Opened for appending and closed again for each text, so earlier texts are kept; if the open
    // fails, the text is dropped.
    if (std::FILE* log = std::fopen(path.c_str(), "ab"); log != nullptr) {
      std::fwrite(text.data(), 1, text.size(), log);
      std::fclose(log);
    }
  }
}

}  // namespace

void setDebugSink(DebugSink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

}  // namespace pallux::fs

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  pallux::fs::emit(text);
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  std::string ansi = pallux::base::wideToAnsi({text, pallux::base::wideLength(text)});
  pallux::fs::emit(ansi);
}
