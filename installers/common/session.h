// The installer session: one per library and process, used only by the calling thread. The
// entry point fills it; every routine below the dialogs reads the printer, model, flags and
// the printer information file from it and raises its change flags.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace pallux::installers {

struct InstallerKind;

// Caller's flags.
constexpr int kSessionStartupOption = 0x01;
constexpr int kSessionChangeRights = 0x0E;  // any of these bits
constexpr int kSessionWritable = 0x10;      // the printer information file may be written
constexpr int kSessionShared = 0x40;        // shared mode: the printer information file

// Change flags.
constexpr int kChangedFonts = 0x10;
constexpr int kChangedMacros = 0x20;

struct Session {
  bool open = false;
  HWND owner = nullptr;
  char printer[64] = {};
  char secondName[64] = {};
  int model = 0;
  int flags = 0;
  int changeFlags = 0;
  // The "Global" printer information file in shared mode when it exists, else empty.
  char infoFile[512] = {};
  // [General] help file name of the printer description (the library's key).
  char helpFile[260] = {};
  // The library whose session this is (set by the entry point).
  const InstallerKind* kind = nullptr;

  bool shared() const { return (flags & kSessionShared) != 0; }
  bool writable() const { return (flags & kSessionWritable) != 0; }
  bool changeRights() const { return (flags & kSessionChangeRights) != 0; }
};

Session& CurrentSession();

// The model number of a printer: [General] "ModelID" of its description file (at most 15
// characters, a signed decimal); 0 when the printer or the value cannot be read.
int ReadModelNumber(const char* printer);

}  // namespace pallux::installers
