/*
 * Turns typed writes (raw bytes, text, hex, ASCII85, PostScript strings, whole files) into one
 * byte stream, gathered in the device's buffer and handed to the current channel's slot when the
 * buffer fills. OutWrite picks the encoding; the encoders build pieces in the shared scratch and
 * pass them through an Appender to SpoolAppend, which flushes as needed. SpoolAllocBuffer has to
 * come first, since without a buffer an append returns 0. ASCII85 bytes left over between calls
 * wait in the OutputState for the next such write or the end marker.
 */
#include "graphics/output/writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/output/convert.h"
#include "graphics/output/encoders.h"
#include "graphics/output/slots.h"

namespace pallux::render {

namespace {

constexpr int kHexPiece = 1024;
// A multiple of four, so cutting long data into pieces does not split a group in the middle of the
// stream.
constexpr int kAscii85Piece = 1596;  // 399 groups
constexpr int kFilePiece = 4096;

// Sums the appends of one typed write; any failure makes the whole write a failure.
class Appender {
 public:
  explicit Appender(OutputDevice& dev) : dev_(dev) {}
  void add(const void* bytes, int length) {
    // Once one append has failed the rest are skipped; an empty piece is not a failure.
    if (failed_ || length <= 0) return;
    const int n = SpoolAppend(dev_, bytes, length);
    if (n <= 0) failed_ = true;
    total_ += n;
  }
  void add(const char* text) { add(text, static_cast<int>(std::strlen(text))); }
  int result() const { return failed_ ? 0 : total_; }
  bool failed() const { return failed_; }
  void fail() { failed_ = true; }

 private:
  OutputDevice& dev_;
  int total_ = 0;
  bool failed_ = false;
};

void writeAscii85(OutputDevice& dev, Appender& out, const BYTE* data, int length) {
  OutputState& state = dev.Output();
  // Bytes held from the previous call complete their group first, or the stream would come out in
  // the wrong order. With 3 held and 6 new bytes, one fills the group, four are encoded directly
  // and the last is held.
  if (state.a85CarryCount > 0) {
    while (state.a85CarryCount < 4 && length > 0) {
      state.a85Carry[state.a85CarryCount++] = *data++;
      --length;
    }
    if (state.a85CarryCount < 4) return;
    out.add(state.scratch, EncAscii85(state.a85Carry, 4, state.scratch, kEncodeScratchSize));
    state.a85CarryCount = 0;
  }
  while (length >= kAscii85Piece && !out.failed()) {
    out.add(state.scratch, EncAscii85(data, kAscii85Piece, state.scratch, kEncodeScratchSize));
    data += kAscii85Piece;
    length -= kAscii85Piece;
  }
  // Rounded down to whole groups: 10 bytes leave 8 to encode and 2 to carry.
  const int whole = length & ~3;
  if (whole > 0) out.add(state.scratch, EncAscii85(data, whole, state.scratch, kEncodeScratchSize));
  for (int i = whole; i < length; ++i) state.a85Carry[state.a85CarryCount++] = data[i];
}

void writeAscii85End(OutputDevice& dev, Appender& out) {
  OutputState& state = dev.Output();
  if (state.a85CarryCount > 0) {
    const int n =
        EncAscii85Group(state.a85Carry, static_cast<int>(state.a85CarryCount), state.scratch);
    // The carry is emptied here so that the next ASCII85 stream does not start with this one's
    // last bytes.
    state.a85CarryCount = 0;
    out.add(state.scratch, n);
  }
  out.add("~>\n");
}

// A PostScript string literal, built in the scratch piece by piece.
void writePsString(OutputDevice& dev, Appender& out, const char* text, int length) {
  OutputState& state = dev.Output();
  // A zero length means the text ends at its NUL. A positive length is taken as given, so a NUL
  // inside it comes out as \000.
  if (length <= 0) length = static_cast<int>(std::strlen(text));
  out.add("(");
  int used = 0;
  for (int i = 0; i < length && !out.failed(); ++i) {
    // One character takes at most four places, a backslash and three octal digits, so room for
    // four is kept before each.
    if (used + 4 > kEncodeScratchSize) {
      out.add(state.scratch, used);
      used = 0;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '(' || c == ')' || c == '\\') {
      state.scratch[used++] = '\\';
      state.scratch[used++] = static_cast<char>(c);
    } else if (c < 0x20) {
      // Three octal digits, highest first: a line feed, 0x0A, becomes \012.
      state.scratch[used++] = '\\';
      state.scratch[used++] = static_cast<char>('0' + (c >> 6));
      state.scratch[used++] = static_cast<char>('0' + ((c >> 3) & 7));
      state.scratch[used++] = static_cast<char>('0' + (c & 7));
    } else {
      state.scratch[used++] = static_cast<char>(c);
    }
  }
  out.add(state.scratch, used);
  out.add(")");
}

// The whole file, mapped read-only; a file that cannot be mapped is a failed write.
void writeFile(Appender& out, const char* name) {
  char16_t wide[MAX_PATH];
  AnsiToWide(wide, name, MAX_PATH);
  HANDLE file = nullptr;
  HANDLE mapping = nullptr;
  const void* view = nullptr;
  DWORD size = 0;
  if (!MapFileReadOnly(wide, &file, &mapping, &view, &size)) {
    out.fail();
    return;
  }
  const auto* bytes = static_cast<const BYTE*>(view);
  // A failed append ends the loop early, but the unmapping below still runs.
  for (DWORD done = 0; done < size && !out.failed();) {
    const int piece = static_cast<int>(std::min<DWORD>(kFilePiece, size - done));
    out.add(bytes + done, piece);
    done += static_cast<DWORD>(piece);
  }
  UnmapFileReadOnly(file, mapping, view);
}

}  // namespace

int SpoolAllocBuffer(OutputState& out) {
  if (out.buffer == nullptr) {
    // The reserved bytes lie ahead of the data. Offsets into the buffer add kOutputReserved, while
    // fill and capacity count the data alone.
    out.buffer = new (std::nothrow) BYTE[kOutputReserved + kOutputCapacity]();
    if (out.buffer == nullptr) return 0;
  }
  out.fill = 0;
  out.capacity = kOutputCapacity;
  out.channel = kChannelPrinter;
  out.savedChannel = kChannelPrinter;
  return 1;
}

void SpoolFreeBuffer(OutputState& out) {
  delete[] out.buffer;
  // With the pointer null, later appends return 0 and a flush finds nothing to do.
  out.buffer = nullptr;
  out.fill = 0;
  out.capacity = 0;
}

int SpoolFlush(OutputDevice& dev) {
  OutputState& out = dev.Output();
  if (out.fill == 0 || out.buffer == nullptr) return 1;
  DWORD written = 0;
  // Channels count from 1, slots from 0.
  const int ok = SpoolSlotWrite(dev, static_cast<int>(out.channel) - 1,
                                out.buffer + kOutputReserved, out.fill, &written);
  // A failed write drops the bytes: the emitters do not retry.
  out.fill = 0;
  return ok;
}

// Copies what fits, flushes and goes on: with 10 bytes of room, 25 bytes go in as 10 and then 15.
// If a later flush fails the result is 0, although earlier pieces may already be in the slot.
int SpoolAppend(OutputDevice& dev, const void* bytes, int length) {
  OutputState& out = dev.Output();
  if (length <= 0 || bytes == nullptr || out.buffer == nullptr) return 0;
  const auto* data = static_cast<const BYTE*>(bytes);
  int taken = 0;
  while (taken < length) {
    if (out.fill >= out.capacity && !SpoolFlush(dev)) return 0;
    const DWORD piece =
        std::min<DWORD>(out.capacity - out.fill, static_cast<DWORD>(length - taken));
    std::memcpy(out.buffer + kOutputReserved + out.fill, data + taken, piece);
    out.fill += piece;
    taken += static_cast<int>(piece);
  }
  // A buffer filled exactly is drained now, so the next write finds room.
  if (out.fill >= out.capacity && !SpoolFlush(dev)) return 0;
  return taken;
}

int SpoolSelectChannel(OutputDevice& dev, DWORD channel) {
  if (channel < 1 || channel > kSlotCount) return 0;
  // The buffered bytes belong to the old channel, so they must leave before the number changes.
  if (!SpoolFlush(dev)) return 0;
  dev.Output().channel = channel;
  return 1;
}

void SpoolDropTrailingCtrlD(OutputDevice& dev) {
  OutputState& out = dev.Output();
  if (out.buffer == nullptr || out.channel != out.savedChannel || out.fill == 0) return;
  // This reaches only a byte still in the buffer; a Ctrl-D that was already flushed stays in the
  // slot.
  if (out.buffer[kOutputReserved + out.fill - 1] == 0x04) --out.fill;
}

int OutWrite(OutputDevice& dev, int type, int length, const void* data) {
  OutputState& state = dev.Output();
  // Raw bytes that leave room in the buffer go straight in: no flush is due.
  if (type == kOutBytes && data != nullptr && length > 0 && state.buffer != nullptr &&
      state.fill < state.capacity && static_cast<DWORD>(length) < state.capacity - state.fill) {
    // The room test is strict: with 100 bytes free, 99 are copied here, while 100 go through
    // SpoolAppend, which then flushes the full buffer.
    std::memcpy(state.buffer + kOutputReserved + state.fill, data, static_cast<std::size_t>(length));
    state.fill += static_cast<DWORD>(length);
    return length;
  }
  Appender out(dev);
  const auto* bytes = static_cast<const BYTE*>(data);
  switch (type) {
    case kOutBytes:
      if (data == nullptr || length <= 0) return 0;
      out.add(data, length);
      break;
    case kOutText:
      if (data == nullptr) return 0;
      out.add(static_cast<const char*>(data));
      break;
    case kOutAsciiHex:
      if (data == nullptr || length <= 0) return 0;
      // Each byte encodes on its own, so the pieces need no carry between them as ASCII85 does.
      for (int done = 0; done < length && !out.failed(); done += kHexPiece) {
        const int piece = std::min(kHexPiece, length - done);
        out.add(state.scratch, EncAsciiHex(bytes + done, piece, state.scratch, kEncodeScratchSize));
      }
      break;
    case kOutAscii85:
      if (data == nullptr || length <= 0) return 0;
      writeAscii85(dev, out, bytes, length);
      break;
    case kOutAscii85End:
      writeAscii85End(dev, out);
      break;
    case kOutAsciiHexEnd:
      out.add(">\n");
      break;
    case kOutFile:
      if (data == nullptr) return 0;
      writeFile(out, static_cast<const char*>(data));
      break;
    case kOutPsString:
      if (data == nullptr || length < 0) return 0;
      writePsString(dev, out, static_cast<const char*>(data), length);
      break;
    default:
      return 0;
  }
  return out.result();
}

}  // namespace pallux::render
