/*
 * Sends diagnostic text to the installed sink or, when none is set, to stderr. One mutex is held
 * both while the sink is replaced and while it runs, so texts from several threads do not mix, but
 * a sink must not write debug output or replace the sink itself, or it would deadlock.
 */
#include "platform/base/debug.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/base/codepage.h"

namespace pallux::base {
namespace {

std::mutex& sinkMutex() {
  // Created on first use, so output from static constructors elsewhere finds it ready.
  static std::mutex mutex;
  return mutex;
}

DebugSink& currentSink() {
  static DebugSink sink;
  return sink;
}

void emit(std::string_view text) {
  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    currentSink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void setDebugSink(DebugSink sink) {
  std::lock_guard lock(sinkMutex());
  currentSink() = std::move(sink);
}

}  // namespace pallux::base

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  pallux::base::emit(text);
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  std::string ansi = pallux::base::wideToAnsi({text, pallux::base::wideLength(text)});
  pallux::base::emit(ansi);
}
