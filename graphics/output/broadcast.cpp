/*
 * Delivers one collected print job to several recipients through a single printer port.
 * SpoolParseRecipients walks a block of zero-terminated texts with the reader functions, which
 * share one moving position, and leaves the recipient table and the broadcast flag in OutputState.
 * SpoolBroadcastJob later takes that table, rereads the job slot's file for the recipients in turn
 * and puts the line from RecipientHeaderLine in front, with the recipient's copy count spliced in
 * where the job was marked. Parsing has to come first, because SpoolBroadcastJob does nothing
 * unless the flag is set, and it clears the flag itself.
 */
#include "graphics/output/broadcast.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "graphics/output/convert.h"
#include "graphics/output/encoders.h"
#include "graphics/output/format.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/base/kernel_object.h"
#include "platform/fs/file.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {

namespace {

// Bounds one read and the stack buffer in sendRange: a 10000-byte file goes out in pieces of 4096,
// 4096 and 1808 bytes.
constexpr DWORD kSendPiece = 4096;

using Sender = std::function<bool(const void* data, DWORD size)>;

// One zero-terminated text of the block at the position, or null when the block ends first.
const char* readText(int* position, const char* block, int length) {
  // A position equal to the length is the normal end: reading the last text moves it exactly
  // there, and the next call gives null.
  if (position == nullptr || block == nullptr || *position < 0 || *position >= length)
    return nullptr;
  const char* start = block + *position;
  // The search is bounded by what is left of the block, so a missing terminator cannot lead the
  // read past its end. The result points into the block itself and is valid only as long as the
  // block is.
  const void* end = std::memchr(start, '\0', static_cast<std::size_t>(length - *position));
  if (end == nullptr) return nullptr;
  *position += static_cast<int>(static_cast<const char*>(end) - start) + 1;
  return start;
}

// A missing text gives -1, which callers can tell from a real count; a text without leading digits
// gives 0.
int readNumber(const char* text) {
  if (text == nullptr) return -1;
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

// Takes two texts, the key and its number. With "Recip_number", "2" at position 0, the key moves
// the position to 13 and the number to 15, giving 2. A wrong key is consumed all the same, so the
// caller cannot retry it under another name.
int readKeyedCount(int* position, const char* block, int length, const char* expected) {
  const char* key = readText(position, block, length);
  if (key == nullptr || std::strcmp(key, expected) != 0) return -1;
  return readNumber(readText(position, block, length));
}

bool hasLineBreak(const char* text) {
  return std::strpbrk(text, "\r\n") != nullptr;
}

// Bytes [start, end) of an open file (end 0: to the end) through the sender.
bool sendRange(HANDLE file, DWORD start, DWORD end, const Sender& send) {
  // An end of 0 means "to the end of the file", so an empty range has to be caught by the caller
  // when its end would be 0; sendJob does this for offset 0.
  if (end != 0 && end <= start) return true;
  // Seeking on each call lets one open handle serve many sends, whatever position the previous one
  // left behind.
  if (SetFilePointer(file, static_cast<LONG>(start), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER)
    return false;
  BYTE buffer[kSendPiece];
  // Counts down only for a bounded range: [1000, 6000) starts at 5000, reads 4096, then the
  // remaining 904, and stops at 0.
  DWORD left = end == 0 ? 0 : end - start;
  for (;;) {
    const DWORD want = end == 0 ? kSendPiece : std::min(kSendPiece, left);
    if (want == 0) return true;
    DWORD got = 0;
    if (!ReadFile(file, buffer, want, &got, nullptr)) return false;
    // A successful read of zero bytes is the end of the file, the regular way out when no end was
    // given.
    if (got == 0) return true;
    if (!send(buffer, got)) return false;
    if (end != 0) left -= got;
  }
}

// The header, then the job file with the copy count spliced in at the marked offset.
bool sendJob(HANDLE file, DWORD size, const std::string& header, const std::string& copies,
             bool marked, DWORD offset, const Sender& send) {
  // The header must be the first thing sent, since it states the length of the data that follows
  // it.
  if (!send(header.data(), static_cast<DWORD>(header.size()))) return false;
  if (!marked) return sendRange(file, 0, 0, send);
  // Keeps the splice inside the file: a mark beyond the end puts the count after the last byte.
  offset = std::min(offset, size);
  // Offset 0 must not reach sendRange as an end, where it would mean the whole file and send the
  // job twice.
  if (offset > 0 && !sendRange(file, 0, offset, send)) return false;
  if (!copies.empty() && !send(copies.data(), static_cast<DWORD>(copies.size()))) return false;
  return offset >= size || sendRange(file, offset, 0, send);
}

}  // namespace

int IsBroadcastPort(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  if (needed == 0) return 0;
  // The strings of the structure lie in this same buffer, so it has to live until the port name
  // has been compared.
  std::vector<BYTE> info(needed);
  if (!GetPrinterA(printer, 2, info.data(), needed, &needed)) return 0;
  const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
  if (printerInfo->pPortName == nullptr ||
      std::strcmp(printerInfo->pPortName, kBroadcastPortName) != 0)
    return 0;
  // A matching name alone is not enough, as a port of that name could belong to another monitor;
  // the local ports are listed to check both names on the same entry. Any failed call counts as
  // "not the broadcast port".
  DWORD returned = 0;
  needed = 0;
  EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned);
  if (needed == 0) return 0;
  std::vector<BYTE> ports(needed);
  if (!EnumPortsA(nullptr, 2, ports.data(), needed, &needed, &returned)) return 0;
  const auto* port = reinterpret_cast<const PORT_INFO_2A*>(ports.data());
  for (DWORD i = 0; i < returned; ++i) {
    if (port[i].pPortName != nullptr && port[i].pMonitorName != nullptr &&
        std::strcmp(port[i].pPortName, kBroadcastPortName) == 0 &&
        std::strcmp(port[i].pMonitorName, kBroadcastMonitorName) == 0)
      return 1;
  }
  return 0;
}

int RecipReadCount(int* position, const char* block, int length) {
  return readKeyedCount(position, block, length, "Recip_number");
}

int RecipReadBeginObject(int* position, const char* block, int length) {
  const char* text = readText(position, block, length);
  return text != nullptr && std::strcmp(text, "Begin_object") == 0 ? 1 : 0;
}

int RecipReadFieldCount(int* position, const char* block, int length) {
  return readKeyedCount(position, block, length, "Fields_number");
}

int RecipReadKeyValue(int* position, const char* block, int length, char* key, int keyRoom,
                      char* value, int valueRoom, bool* lineBreak) {
  const char* k = readText(position, block, length);
  const char* v = k != nullptr ? readText(position, block, length) : nullptr;
  if (k == nullptr || v == nullptr) return 0;
  StrCopyN(key, k, keyRoom);
  StrCopyN(value, v, valueRoom);
  // Tests the texts in the block, not the copies, so a break beyond the cut is reported too.
  if (lineBreak != nullptr) *lineBreak = hasLineBreak(k) || hasLineBreak(v);
  return 1;
}

// Clearing the pointer and the count together makes repeated calls harmless and keeps the count
// from describing a freed table.
void SpoolFreeRecipients(OutputState& out) {
  delete[] out.recipients;
  out.recipients = nullptr;
  out.recipientCount = 0;
}

int SpoolParseRecipients(OutputDevice& dev, const char* block, int length) {
  OutputState& out = dev.Output();
  SpoolFreeRecipients(out);
  // Set before anything is read, so a block without usable recipients still leaves broadcast mode
  // on, and SpoolBroadcastJob then reports failure.
  out.broadcast = TRUE;
  int position = 0;
  const int count = RecipReadCount(&position, block, length);
  if (count < 1) return 0;

  std::vector<Recipient> table;
  // The stated count is only an upper limit. The first malformed or cut-off recipient ends the
  // loop, since the start of the next one can no longer be found; the complete ones before it are
  // kept.
  for (int i = 0; i < count; ++i) {
    if (!RecipReadBeginObject(&position, block, length)) break;
    const int fields = RecipReadFieldCount(&position, block, length);
    if (fields < 0) break;
    // Built anew for each recipient, so a key left out does not inherit the previous recipient's
    // value. If a key occurs twice, the last value stands.
    Recipient r{};
    bool complete = true;
    bool refused = false;
    for (int f = 0; f < fields; ++f) {
      char key[64];
      char value[260];
      bool lineBreak = false;
      if (!RecipReadKeyValue(&position, block, length, key, sizeof key, value, sizeof value,
                             &lineBreak)) {
        complete = false;
        break;
      }
      bool known = true;
      if (std::strcmp(key, "Connection Type") == 0)
        StrCopyN(r.connectionType, value, sizeof r.connectionType);
      else if (std::strcmp(key, "URL/IP Address") == 0)
        StrCopyN(r.address, value, sizeof r.address);
      else if (std::strcmp(key, "Port Number") == 0)
        r.port = static_cast<DWORD>(std::strtoul(value, nullptr, 10));
      else if (std::strcmp(key, "Default No. of Copies") == 0)
        r.copies = static_cast<DWORD>(std::strtoul(value, nullptr, 10));
      else if (std::strcmp(key, "LPD Queue Name") == 0)
        StrCopyN(r.queue, value, sizeof r.queue);
      else
        known = false;
      // A line break inside a text would add lines to the address header.
      if (known && lineBreak) refused = true;
    }
    if (!complete) break;
    // A refused recipient was still read to its last field, which leaves the position at the next
    // "Begin_object".
    if (!refused) table.push_back(r);
  }
  if (table.empty()) return 0;
  out.recipients = new (std::nothrow) Recipient[table.size()];
  if (out.recipients == nullptr) return 0;
  std::copy(table.begin(), table.end(), out.recipients);
  out.recipientCount = static_cast<DWORD>(table.size());
  return static_cast<int>(out.recipientCount);
}

void SplitUrl(std::string& host, std::string& path, const char* url, DWORD* port) {
  host.clear();
  path.clear();
  if (port != nullptr) *port = 0;
  if (url == nullptr) return;
  std::string_view rest(url);
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  else if (rest.starts_with("//"))
    rest.remove_prefix(2);
  const std::size_t slash = rest.find('/');
  std::string_view hostText = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  // A port written in the URL is not part of the host name.
  const std::size_t colon = hostText.rfind(':');
  // Colons inside a bracketed IPv6 address do not start a port: "[::1]" stays whole, while
  // "[::1]:631" is cut at its last colon.
  const std::size_t bracket = hostText.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    const std::string_view digits = hostText.substr(colon + 1);
    // Only a purely numeric port is reported; other text after the colon leaves 0, yet is still
    // cut from the host.
    if (port != nullptr && !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      *port = static_cast<DWORD>(std::strtoul(std::string(digits).c_str(), nullptr, 10));
    hostText = hostText.substr(0, colon);
  }
  host.assign(hostText);
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of('/');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::size_t end = rest.find('/');
    path += '/';
    path.append(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
}

DWORD RecipientCopies(const OutputState& out, DWORD index, DWORD copies, bool copySplit) {
  if (index >= out.recipientCount || out.recipients == nullptr) return 0;
  if (!copySplit) return out.recipients[index].copies;
  const DWORD r = out.recipientCount;
  // With at least as many recipients as copies, everyone gets one, so nobody is left out: 2 copies
  // for 3 recipients become 1, 1, 1.
  if (r >= copies) return 1;
  // The remainder goes to the first recipients in the table: 7 copies for 3 give 3, 2, 2.
  return copies / r + (index < copies % r ? 1 : 0);
}

std::string RecipientHeaderLine(const Recipient& recipient, DWORD dataLength) {
  char line[kFmtBufferSize];
  const int length = static_cast<int>(dataLength);
  const int port = static_cast<int>(recipient.port);
  if (std::strcmp(recipient.connectionType, "TCP/IP") == 0) {
    FmtStringN(line, sizeof line, "raw://%s:%d;%d\r\n", recipient.address, port, length);
  } else if (std::strcmp(recipient.connectionType, "LPD") == 0) {
    FmtStringN(line, sizeof line, "lpd://%s:%d/%s;%d\r\n", recipient.address, port, recipient.queue,
               length);
  } else {
    // Every connection type other than the two above, an empty one included, is written as ipp.
    // The recipient's own port wins; the one in the URL is used only when that is 0.
    std::string host;
    std::string path;
    DWORD urlPort = 0;
    SplitUrl(host, path, recipient.address, &urlPort);
    FmtStringN(line, sizeof line, "ipp://%s:%d%s;%d\r\n", host.c_str(),
               port != 0 ? port : static_cast<int>(urlPort), path.c_str(), length);
  }
  return line;
}

int SpoolSendRangeToPrinter(HANDLE printer, OutputDevice& dev, DWORD start, DWORD end, int slot) {
  if (!SpoolSlotOpenRead(dev, slot)) return 0;
  const bool ok =
      sendRange(dev.Output().slots[slot].file, start, end, [&](const void* data, DWORD size) {
        DWORD written = 0;
        // A short write counts as a failure, which stops sendRange at once.
        return dev.WriteRaw(printer, data, size, &written) && written == size;
      });
  SpoolSlotClose(dev, slot);
  return ok ? 1 : 0;
}

int SpoolBroadcastJob(OutputDevice& dev) {
  OutputState& out = dev.Output();
  if (!out.broadcast) return 1;
  // From here on slot 0 reaches the spooler again.
  out.broadcast = FALSE;
  if (out.recipients == nullptr || out.recipientCount == 0) {
    SpoolSlotClose(dev, kSlotJob);
    return 0;
  }
  if (!SpoolSlotOpenRead(dev, kSlotJob)) return 0;
  HANDLE file = out.slots[kSlotJob].file;
  const DWORD size = GetFileSize(file, nullptr);
  if (size == INVALID_FILE_SIZE) {
    SpoolSlotClose(dev, kSlotJob);
    return 0;
  }

  bool allSent = true;
  for (DWORD i = 0; i < out.recipientCount; ++i) {
    std::string copies;
    if (out.copiesMarked)
      copies = std::to_string(RecipientCopies(out, i, dev.Copies(), dev.CopySplit()));
    // The stated length covers the file plus the spliced digits, not the header: 1000 bytes with
    // the count "12" are announced as 1002. Unmarked jobs have an empty count and add nothing.
    const std::string header =
        RecipientHeaderLine(out.recipients[i], size + static_cast<DWORD>(copies.size()));
    // The first recipient is served through the device's own write call; the later ones each get a
    // separately opened printer with its own raw document.
    if (i == 0) {
      const bool ok = sendJob(file, size, header, copies, out.copiesMarked, out.copiesOffset,
                              [&](const void* data, DWORD n) {
                                DWORD written = 0;
                                return dev.WriteToPrinter(data, n, &written) && written == n;
                              });
      allSent = allSent && ok;
      continue;
    }
    HANDLE printer = dev.OpenPrinterAgain();
    if (printer == nullptr) {
      // One recipient's failure is remembered in the result but does not keep the others from
      // being tried.
      allSent = false;
      continue;
    }
    if (!dev.StartRawDocument(printer)) {
      dev.ClosePrinterAgain(printer);
      allSent = false;
      continue;
    }
    const bool ok = sendJob(file, size, header, copies, out.copiesMarked, out.copiesOffset,
                            [&](const void* data, DWORD n) {
                              DWORD written = 0;
                              return dev.WriteRaw(printer, data, n, &written) && written == n;
                            });
    allSent = allSent && ok;
    dev.EndRawDocument(printer);
    dev.ClosePrinterAgain(printer);
  }
  SpoolSlotClose(dev, kSlotJob);
  return allSent ? 1 : 0;
}

}  // namespace pallux::render
