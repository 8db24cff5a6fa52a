// The typed output writer: every byte the driver emits goes through OutWrite into the device
// context's 64 KB buffer, which drains into the current channel's slot.
#pragma once

#include "graphics/output/output_state.h"

namespace pallux::render {

// OutWrite types.
constexpr int kOutBytes = 1;
constexpr int kOutText = 2;
constexpr int kOutAsciiHex = 4;
constexpr int kOutAscii85 = 5;
constexpr int kOutAscii85End = 7;
constexpr int kOutAsciiHexEnd = 8;
constexpr int kOutFile = 9;
constexpr int kOutPsString = 10;

// Makes the buffer (kept when there is one), fill 0, channels 1; 0 when memory runs out.
int SpoolAllocBuffer(OutputState& out);
void SpoolFreeBuffer(OutputState& out);

// Bytes into the buffer, flushing whenever it is full: the length taken, or 0 for a
// non-positive length or a failed flush (the buffered bytes are then dropped).
int SpoolAppend(OutputDevice& dev, const void* bytes, int length);
// Buffered bytes to the current channel's slot; 1 when there were none, else the write's result.
int SpoolFlush(OutputDevice& dev);
// Flushes, then makes the channel (1 to 8) current; 0, channel unchanged, when the flush fails.
int SpoolSelectChannel(OutputDevice& dev, DWORD channel);
// Drops a final Ctrl-D waiting in the buffer while the saved channel is the current one.
void SpoolDropTrailingCtrlD(OutputDevice& dev);

// The bytes written into the buffer by one typed write; 0 when a flush or a file failed.
int OutWrite(OutputDevice& dev, int type, int length, const void* data);

}  // namespace pallux::render
