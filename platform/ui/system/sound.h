// Sounds: sndPlaySound and PlaySound play wave files through a real player program (aplay, else
// paplay), started with an argument vector, never through a shell; or, when a test has set one,
// through the player seam. System sound aliases ("SystemAsterisk", ...) and the default sound
// are the message beeps of their kind (msgbox.h).
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

constexpr UINT SND_SYNC = 0x0000;
constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;
constexpr UINT SND_MEMORY = 0x0004;
constexpr UINT SND_LOOP = 0x0008;
constexpr UINT SND_NOSTOP = 0x0010;
constexpr UINT SND_PURGE = 0x0040;
constexpr UINT SND_APPLICATION = 0x0080;
constexpr UINT SND_NOWAIT = 0x00002000;
constexpr UINT SND_ALIAS = 0x00010000;
constexpr UINT SND_FILENAME = 0x00020000;
constexpr UINT SND_RESOURCE = 0x00040004;
constexpr UINT SND_ALIAS_ID = 0x00110000;

// A null sound stops what is playing. SND_ASYNC returns at once; SND_LOOP (with SND_ASYNC)
// repeats until stopped; SND_NOSTOP fails while another sound plays. A file that is not there
// plays the default sound unless SND_NODEFAULT, and the result is FALSE. SND_MEMORY is not
// supported (FALSE). The name is a Windows path (platform/fs/path.h) in the ANSI code page.
PALLUX_EXPORT BOOL WINAPI sndPlaySoundA(LPCSTR sound, UINT flags);
PALLUX_EXPORT BOOL WINAPI sndPlaySoundW(LPCWSTR sound, UINT flags);
// SND_FILENAME: a file; SND_ALIAS: a system sound; neither: an alias, else a file. The module
// (SND_RESOURCE) is not supported.
PALLUX_EXPORT BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
PALLUX_EXPORT BOOL WINAPI PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);

namespace pallux::ui {

struct SoundRequest {
  std::string file;  // native path; empty: stop what is playing
  bool async = false;
  bool loop = false;
};

// The player gets each request and says whether the sound was (or is being) played. An empty
// function restores the real player. Process-wide.
using SoundPlayer = std::function<bool(const SoundRequest&)>;
PALLUX_API void setSoundPlayer(SoundPlayer player);

// True while an asynchronous sound of the real player plays.
PALLUX_API bool soundPlaying();

}  // namespace pallux::ui
