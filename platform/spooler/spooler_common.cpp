/*
 * Keeps the table of open printer handles and converts names and device settings between the
 * callers' ANSI or UTF-16 forms and the stored ones. A handle resolves to a printer id, the rights
 * it was opened with and a store generation. lookupPrinter consults only the table, so callers
 * follow it with checkPrinter inside their database session. Settings are stored as UTF-16
 * records: the two devmodeFrom functions check and convert incoming ones, and devmodeToAnsi relies
 * on that check when it converts them back.
 */
#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/devmode.h"
#include "platform/base/handle_table.h"
#include "platform/base/strings.h"
#include "platform/spooler/devmode_a.h"
#include "platform/spooler/spooler_internal.h"

namespace pallux::spooler::detail {
namespace {

struct PrinterObject {
  std::int64_t id;
  ACCESS_MASK access;
  // The store's generation when the handle was made; checkPrinter compares it with the current
  // one.
  std::uint64_t generation;
};

// Printer handles come from a range of their own, apart from registry keys and kernel objects.
pallux::base::HandleTable<PrinterObject>& printerTable() {
  // Created on first use and shared by the whole process.
  static pallux::base::HandleTable<PrinterObject> table(0x40000000u);
  return table;
}

// Offsets of the UTF-16 and ANSI records: the two names are 64 / 32 bytes long.
constexpr std::size_t kWideFormName = offsetof(DEVMODEW, dmFormName);
constexpr std::size_t kAnsiFormName = offsetof(DEVMODEA, dmFormName);
constexpr std::size_t kWideAfterForm = offsetof(DEVMODEW, dmLogPixels);
constexpr std::size_t kAnsiAfterForm = offsetof(DEVMODEA, dmLogPixels);
// The smallest public part we take: up to and including dmFields.
constexpr std::size_t kWideMinimum = offsetof(DEVMODEW, dmFields) + 4;
constexpr std::size_t kAnsiMinimum = offsetof(DEVMODEA, dmFields) + 4;

// Put together from single bytes, low byte first, so a caller's record need not be aligned: 0x9C,
// 0x00 reads as 156.
WORD readWord(const BYTE* p) {
  return static_cast<WORD>(p[0] | (p[1] << 8));
}
void writeWord(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v & 0xFF);
  p[1] = static_cast<BYTE>(v >> 8);
}

// A name field of the UTF-16 record as ANSI, cut to the field.
void nameToAnsi(const BYTE* wide, BYTE* ansi, std::size_t chars) {
  std::u16string name(chars, u'\0');
  std::memcpy(name.data(), wide, chars * 2);
  // A name that fills its field has no terminator; the search then stops at the field's end.
  name.resize(std::find(name.begin(), name.end(), u'\0') - name.begin());
  std::string text = pallux::base::wideToAnsi(name);
  std::memset(ansi, 0, chars);
  // At most chars - 1 bytes are copied over the zeroed field, so the result always ends in a zero.
  std::memcpy(ansi, text.data(), std::min(text.size(), chars - 1));
}

void nameToWide(const BYTE* ansi, BYTE* wide, std::size_t chars) {
  std::string name(reinterpret_cast<const char*>(ansi), chars);
  name.resize(std::find(name.begin(), name.end(), '\0') - name.begin());
  std::u16string text = pallux::base::ansiToWide(name);
  std::memset(wide, 0, chars * 2);
  std::memcpy(wide, text.data(), std::min(text.size(), chars - 1) * 2);
}

}  // namespace

// Null becomes an empty string, so optional text needs no test of its own.
std::string fromAnsi(const char* text) {
  if (text == nullptr) return {};
  return pallux::base::utf16ToUtf8(pallux::base::ansiToWide(text));
}

std::string fromWide(const char16_t* text) {
  if (text == nullptr) return {};
  return pallux::base::utf16ToUtf8(std::u16string_view(text, pallux::base::wideLength(text)));
}

std::string toAnsi(const std::string& utf8) {
  // Plain ASCII is the same bytes in UTF-8 and in every ANSI code page.
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return utf8;
  return pallux::base::wideToAnsi(pallux::base::utf8ToUtf16(utf8));
}

std::u16string toWide(const std::string& utf8) {
  return pallux::base::utf8ToUtf16(utf8);
}

std::optional<OpenPrinter> lookupPrinter(HANDLE printer) {
  auto value = reinterpret_cast<std::uintptr_t>(printer);
  // Table keys have 32 bits. Without the upper limit the cast would drop high bits, and
  // 0x140000001 would pass for 0x40000001.
  if (value == 0 || value > 0xFFFFFFFFu) return std::nullopt;
  auto object = printerTable().get(static_cast<std::uint32_t>(value));
  if (!object) return std::nullopt;
  return OpenPrinter{object->id, object->access, object->generation};
}

HANDLE addPrinterHandle(std::int64_t id, ACCESS_MASK access) {
  auto value = printerTable().add(
      std::make_shared<PrinterObject>(PrinterObject{id, access, pallux::store::generation()}));
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

bool removePrinterHandle(HANDLE printer) {
  auto value = reinterpret_cast<std::uintptr_t>(printer);
  if (value == 0 || value > 0xFFFFFFFFu) return false;
  return printerTable().remove(static_cast<std::uint32_t>(value)) != nullptr;
}

// An id may exist again in another generation of the store, so the generation is compared before
// the row is looked up.
DWORD checkPrinter(pallux::store::Session& s, const OpenPrinter& printer) {
  if (printer.generation != pallux::store::generation()) return ERROR_INVALID_HANDLE;
  auto st = s.prepare("SELECT 1 FROM printers WHERE id = ?");
  st.bind(1, printer.id);
  return st.step() ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::optional<std::string> devmodeFromWide(const BYTE* record) {
  if (record == nullptr) return std::nullopt;
  WORD size = readWord(record + offsetof(DEVMODEW, dmSize));
  WORD extra = readWord(record + offsetof(DEVMODEW, dmDriverExtra));
  // Refuses records that end before dmFields or claim more than the full structure. The caller
  // must provide dmSize + dmDriverExtra readable bytes.
  if (size < kWideMinimum || size > sizeof(DEVMODEW)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record), std::size_t{size} + extra);
}

std::optional<std::string> devmodeFromAnsi(const BYTE* record) {
  if (record == nullptr) return std::nullopt;
  WORD size = readWord(record + offsetof(DEVMODEA, dmSize));
  WORD extra = readWord(record + offsetof(DEVMODEA, dmDriverExtra));
  if (size < kAnsiMinimum || size > sizeof(DEVMODEA)) return std::nullopt;
  BYTE ansi[sizeof(DEVMODEA)] = {};
  BYTE wide[sizeof(DEVMODEW)] = {};
  // Only size bytes are read; fields that a shorter record lacks stay zero.
  std::memcpy(ansi, record, size);
  nameToWide(ansi, wide, CCHDEVICENAME);
  std::memcpy(wide + 2 * CCHDEVICENAME, ansi + CCHDEVICENAME, kAnsiFormName - CCHDEVICENAME);
  nameToWide(ansi + kAnsiFormName, wide + kWideFormName, CCHFORMNAME);
  std::memcpy(wide + kWideAfterForm, ansi + kAnsiAfterForm, sizeof(DEVMODEA) - kAnsiAfterForm);
  // The public part grows by the second byte of each name character it holds.
  std::size_t wideSize = size + CCHDEVICENAME + (size > kAnsiFormName ? CCHFORMNAME : 0);
  // dmSize must match the widened record: a full ANSI record of 156 bytes becomes 156 + 32 + 32 =
  // 220, while one of 60 bytes ends before the form name and becomes 60 + 32 = 92.
  writeWord(wide + offsetof(DEVMODEW, dmSize), static_cast<WORD>(wideSize));
  std::string out(reinterpret_cast<const char*>(wide), wideSize);
  // The driver's private bytes follow the public part and are copied unconverted.
  out.append(reinterpret_cast<const char*>(record) + size, extra);
  return out;
}

std::string devmodeToAnsi(const std::string& stored) {
  const auto* record = reinterpret_cast<const BYTE*>(stored.data());
  std::size_t size = readWord(record + offsetof(DEVMODEW, dmSize));
  BYTE wide[sizeof(DEVMODEW)] = {};
  BYTE ansi[sizeof(DEVMODEA)] = {};
  std::memcpy(wide, record, std::min(size, stored.size()));
  nameToAnsi(wide, ansi, CCHDEVICENAME);
  std::memcpy(ansi + CCHDEVICENAME, wide + 2 * CCHDEVICENAME, kAnsiFormName - CCHDEVICENAME);
  nameToAnsi(wide + kWideFormName, ansi + kAnsiFormName, CCHFORMNAME);
  std::memcpy(ansi + kAnsiAfterForm, wide + kWideAfterForm, sizeof(DEVMODEW) - kWideAfterForm);
  // Reverses the growth made in devmodeFromAnsi: 220 - 32 - 32 = 156, and 92 - 32 = 60.
  std::size_t ansiSize = size - CCHDEVICENAME - (size > kWideFormName ? CCHFORMNAME : 0);
  writeWord(ansi + offsetof(DEVMODEA, dmSize), static_cast<WORD>(ansiSize));
  std::string out(reinterpret_cast<const char*>(ansi), ansiSize);
  // Whatever lies beyond the public part is the driver's data and goes along unchanged.
  if (stored.size() > size) out.append(stored, size, std::string::npos);
  return out;
}

}  // namespace pallux::spooler::detail
