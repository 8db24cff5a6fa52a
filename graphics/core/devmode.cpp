/*
 * Builds, checks and merges the driver's settings record, a public DEVMODEW followed by a private
 * part. DevmodeGetPrinterDefault takes the record stored for the printer or falls back on
 * DevmodeFillDefaults, and DevmodeMerge then lays an application's record over such defaults,
 * bringing each choice within what the model offers. DevmodeTakeForContext instead takes a record
 * of the driver's layout whole, or the printer default, and passes it through DevmodeMakeSafe.
 * Staple positions are judged by the rules in constraints.cpp, which read the record as it stands
 * at that moment, so the order of the merge steps matters.
 */
#include "graphics/core/devmode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/constraints.h"
#include "graphics/core/phd_text.h"
#include "platform/base/codepage.h"
#include "platform/base/strings.h"
#include "platform/loader/module.h"
#include "platform/loader/version.h"
#include "platform/spooler/winspool.h"

namespace pallux::render {

namespace {

constexpr std::size_t kFullSize = sizeof(DevmodeFull);
constexpr std::uint16_t kPaperLetter = 1;
constexpr std::uint16_t kPaperA4 = 9;

bool validNup(unsigned n) {
  switch (n) {
    case 1:
    case 2:
    case 4:
    case 6:
    case 8:
    case 9:
    case 12:
    case 16:
      return true;
    default:
      return false;
  }
}

// Limits given in reverse are swapped first, so a model record with its minimum above its maximum
// still gives a usable range: 50 between 200 and 100 becomes 100.
std::int32_t clampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  if (lo > hi) std::swap(lo, hi);
  return v < lo ? lo : v > hi ? hi : v;
}

// Thousandths of an inch to tenths of a millimetre.
SHORT toTenthsMm(std::int32_t mils) {
  // Adding 500 rounds to the nearest tenth: 11000 mils give 2794500 / 1000 = 2794, that is 279.4
  // mm. The product is taken in 64 bits because it would pass 32 bits above about 8.4 million
  // mils.
  std::int64_t v = (std::int64_t{mils} * 254 + 500) / 1000;
  return static_cast<SHORT>(std::clamp<std::int64_t>(v, 0, 0x7FFF));
}

void copyName(WCHAR* out, std::size_t room, const WCHAR* name) {
  std::size_t n = 0;
  if (name != nullptr)
    while (n + 1 < room && name[n] != 0) {
      out[n] = name[n];
      ++n;
    }
  // The rest is zeroed, not just one terminator, since setPrivateName copies its whole local
  // buffer into the record. A null name leaves an empty text.
  for (; n < room; ++n) out[n] = 0;
}

void ansiToWide(WCHAR* out, int room, const char* text) {
  std::memset(out, 0, sizeof(WCHAR) * static_cast<std::size_t>(room));
  if (text[0] != '\0') MultiByteToWideChar(CP_ACP, 0, text, -1, out, room - 1);
  // The converter is given one cell less than the room, and this last cell ends the text even when
  // the conversion filled the others. The room must be at least 1.
  out[room - 1] = 0;
}

// Writes the name into the packed private part without taking a pointer to the member.
void setPrivateName(DevmodePrivate& p, const WCHAR* name) {
  WCHAR buffer[260];
  copyName(buffer, 260, name);
  std::memcpy(reinterpret_cast<char*>(&p) + offsetof(DevmodePrivate, PrinterName), buffer,
              sizeof buffer);
}

std::u16string privateName(const DevmodePrivate& p) {
  WCHAR buffer[260];
  std::memcpy(buffer, reinterpret_cast<const char*>(&p) + offsetof(DevmodePrivate, PrinterName),
              sizeof buffer);
  // Ends the local copy, so a record whose name field has no terminator cannot make the string run
  // past the buffer.
  buffer[259] = 0;
  return std::u16string(buffer);
}

// Every text in the private part ends inside its field, whatever the record held.
void terminateTexts(DevmodePrivate& p) {
  char* base = reinterpret_cast<char*>(&p);
  // Works by byte offsets because the structure is packed. A text that fills its field loses its
  // last character.
  auto end = [&](std::size_t offset, std::size_t size) { base[offset + size - 1] = 0; };
  end(offsetof(DevmodePrivate, AttrUserName), 32);
  end(offsetof(DevmodePrivate, AttrText2), 32);
  end(offsetof(DevmodePrivate, AttrAccount1), 32);
  end(offsetof(DevmodePrivate, AttrAccount2), 32);
  end(offsetof(DevmodePrivate, text14872), 32);
  end(offsetof(DevmodePrivate, text15148), 128);
  end(offsetof(DevmodePrivate, DocumentName), 128);
  end(offsetof(DevmodePrivate, AppPath), 260);
  // The name holds 260 wide characters, so both bytes of the last one are cleared.
  std::size_t name = offsetof(DevmodePrivate, PrinterName) + 2 * 259;
  base[name] = base[name + 1] = 0;
  for (std::size_t i = 0; i < kMediaColorNameCount; ++i)
    end(offsetof(DevmodePrivate, MediaColorNames) + 16 * i, 16);
}

const PaperRecord* paperForSize(const ModelDesc& model, int code) {
  return model.findPaper(code);
}

// The paper a record chooses: the variant when set, else the paper size's.
int chosenPaperIndex(const ModelDesc& model, const DevmodeFull& s) {
  if (s.priv.PaperVariant != kNoPaperVariant) {
    for (std::size_t i = 0; i < model.papers.count; ++i) {
      const PaperRecord& p = model.papers[i];
      if (static_cast<std::uint16_t>(p.secondaryCode) == s.priv.PaperVariant &&
          p.feedEdge == s.priv.PaperFeedEdge)
        return static_cast<int>(i);
    }
  }
  // A variant that matches no record falls back to the paper size, whereas paperPosition in
  // constraints.cpp reports no paper in that case.
  return model.paperIndex(s.pub.dmPaperSize);
}

// Rotates the low byte left by two bits, which moves a staple position to its place on a turned
// sheet: 4 becomes 16, and 64 wraps round to 1.
std::uint8_t turnCode(std::uint16_t code) {
  auto lo = static_cast<std::uint8_t>(code & 0xFF);
  return static_cast<std::uint8_t>((lo << 2) | (lo >> 6));
}
// The high byte stays as it is, so code 256, whose low byte is zero, comes through turning and
// mirroring unchanged.
std::uint16_t withLow(std::uint16_t code, std::uint8_t lo) {
  return static_cast<std::uint16_t>((code & 0xFF00) | lo);
}
// Swaps the two halves of the byte: 4 becomes 64 and 16 becomes 1.
std::uint8_t mirrorLow(std::uint8_t lo) {
  return static_cast<std::uint8_t>((lo << 4) | (lo >> 4));
}

bool isCustomPaperCode(int code) {
  return code == 256 || code == 261 || code == 262;
}

// Can the staple code be used (turned for landscape, or mirrored to the other side)?
bool stapleUsable(const ModelDesc& model, const DevmodeFull& s, std::uint16_t code, int allowed,
                  int orient) {
  // The rules are asked about the code as chosen; just the paper's mask is compared with the
  // turned or mirrored code.
  if (ConstraintCheck(model, s, kKindStaple, code)) return false;
  // For these papers the size comes from the user fields, so the range rules apply as well. The
  // orientation serves as order type: 1 tests the smaller side first, 2 the larger.
  if (isCustomPaperCode(s.pub.dmPaperSize) &&
      ConstraintCheckRange(model, s, kKindStaple, code, -1, -1, s.priv.UserPaperWidth,
                           s.priv.UserPaperHeight, orient))
    return false;
  std::uint16_t turned = orient == 2 ? withLow(code, turnCode(code)) : code;
  std::uint16_t mirrored = withLow(turned, mirrorLow(static_cast<std::uint8_t>(turned & 0xFF)));
  // Each bit of the code must be in the mask. Code 4 with orientation 2 turns into 16 and mirrors
  // into 1, so a mask holding either bit accepts it.
  auto in = [&](std::uint16_t c) {
    return c != 0 && (static_cast<std::uint16_t>(allowed) & c) == c;
  };
  return in(turned) || in(mirrored);
}

WORD mergedPdl(const ModelDesc& model) {
  // Yields a single language flag even when several are set, trying PostScript, then PCL, then PCL
  // XL among the selected ones. A selected language counts when it is also supported: PCL XL
  // selected on a model with PostScript and PCL gives PostScript. PCL is the last resort, whatever
  // the supported word holds.
  const WORD sel = model.selectedPdl;
  const WORD sup = model.supportedPdl;
  if ((sel & kPdlWordPs) && (sup & kPdlWordPs)) return kPdlWordPs;
  if ((sel & kPdlWordPcl) && (sup & kPdlWordPcl)) return kPdlWordPcl;
  if (sel & kPdlWordPclXl) {
    if (sup & kPdlWordPclXl) return kPdlWordPclXl;
    return (sup & kPdlWordPs) ? kPdlWordPs : kPdlWordPcl;
  }
  return (sup & kPdlWordPs) ? kPdlWordPs : kPdlWordPcl;
}

bool readPrinterSettings(HANDLE printer, DWORD level, DevmodeFull& out) {
  DWORD needed = 0;
  // The first call has no buffer and just asks for the size; needed stays 0 if the spooler cannot
  // tell, and the next test then gives up.
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_9W)) return false;
  std::vector<BYTE> buffer(needed);
  if (!GetPrinterW(printer, level, buffer.data(), needed, &needed)) return false;
  // Levels 8 and 9 share one layout, a single DEVMODE pointer, so the same structure serves for
  // both.
  const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_9W*>(buffer.data())->pDevMode;
  if (dm == nullptr) return false;
  const BYTE* start = reinterpret_cast<const BYTE*>(dm);
  // The record must start inside the buffer and have a full record's length left behind it,
  // because a stored one may be shorter than this driver's. The output is not written until both
  // hold.
  if (start < buffer.data() || start >= buffer.data() + buffer.size()) return false;
  std::size_t avail = static_cast<std::size_t>(buffer.data() + buffer.size() - start);
  if (avail < kFullSize) return false;
  std::memcpy(&out, start, kFullSize);
  return true;
}

}  // namespace

// Accepts a record when its sizes, private version and printer language all match. The language
// test makes a record saved under another language invalid, so the caller falls back to fresh
// defaults.
int DevmodeIsValid(const void* settings, std::size_t bytes, WORD pdl) {
  if (settings == nullptr || bytes < kFullSize) return 0;
  DevmodeFull dm;
  // Copying first lets the caller pass memory of any alignment.
  std::memcpy(&dm, settings, kFullSize);
  return dm.pub.dmSize == sizeof(DEVMODEW) && dm.pub.dmDriverExtra == kDevmodePrivateSize &&
                 dm.priv.PrivVersion == kPrivVersion && dm.priv.PdlWord == pdl
             ? 1
             : 0;
}

int GetOwnProductVersion(HMODULE module, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  // Emptied before anything can fail, so a caller that ignores the result reads an empty text.
  buffer[0] = '\0';
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  // A result that fills the buffer means the path was cut, and a cut path would name another file.
  if (n == 0 || n >= MAX_PATH) return 0;
  DWORD handle = 0;
  DWORD infoSize = GetFileVersionInfoSizeA(path, &handle);
  if (infoSize == 0) return 0;
  std::vector<BYTE> info(infoSize);
  if (!GetFileVersionInfoA(path, handle, infoSize, info.data())) return 0;
  void* value = nullptr;
  UINT length = 0;
  // The version is looked up in the US English, Unicode string table alone; a module without that
  // table counts as having no version.
  if (!VerQueryValueA(info.data(), "\\StringFileInfo\\040904b0\\ProductVersion", &value, &length) ||
      value == nullptr)
    return 0;
  // The reported length includes the terminator, which is left out here; a zero length gives an
  // empty text instead of wrapping round.
  phd::copyText(buffer, size,
                std::string_view(static_cast<const char*>(value), length > 0 ? length - 1 : 0));
  return 1;
}

WORD DriverVersionOf(HMODULE module) {
  char text[64];
  if (!GetOwnProductVersion(module, text, sizeof text)) return 0;
  std::string_view version(text);
  std::size_t dot = version.find('.');
  std::int32_t major = phd::parseNumber(version.substr(0, dot));
  std::int32_t minor =
      dot == std::string_view::npos ? 0 : phd::parseNumber(version.substr(dot + 1));
  // Major goes to the high byte and minor to the low one: "3.12" gives 3 * 256 + 12 = 780. A
  // version without a dot has minor 0, and numbers above 255 keep their low eight bits.
  return static_cast<WORD>((major & 0xFF) * 256 + (minor & 0xFF));
}

int LocaleUsesLetter(HANDLE printer) {
  const CfgStoreApi* db = CfgStore();
  // With no settings database or no stored country the answer is Letter; a country that was read
  // and is neither 1 nor 2, such as 49, means A4.
  if (db == nullptr) return 1;
  DWORD country = 0;
  if (db->GetDword(printer, DB_STORE_PRINTER, "INTL", "iCountry", &country) != 0) return 1;
  return country == 1 || country == 2 ? 1 : 0;
}

int DevmodeFillDefaults(const DevmodeContext& ctx, const WCHAR* printerName, DevmodeFull* out) {
  if (out == nullptr || !ctx.model) return 0;
  const ModelDesc& model = *ctx.model;
  const bool letter = LocaleUsesLetter(ctx.printer) != 0;
  const bool ps = (model.selectedPdl & kPdlWordPs) != 0;
  // Fields not set below rely on this zeroing, which also discards whatever a failed read left in
  // the record.
  std::memset(static_cast<void*>(out), 0, kFullSize);
  DEVMODEW& pub = out->pub;
  DevmodePrivate& p = out->priv;

  const PaperRecord* paper = paperForSize(model, letter ? kPaperLetter : kPaperA4);
  // A model without the regional paper starts with its first one. With no papers at all the
  // regional code is still set, but length, width and form name stay zero.
  if (paper == nullptr && model.papers.count > 0) paper = &model.papers[0];

  copyName(pub.dmDeviceName, CCHDEVICENAME, printerName);
  pub.dmSpecVersion = 0x0400;
  pub.dmDriverVersion = DriverVersionOf(ctx.ownModule);
  // These two sizes are how the driver later recognises its own full record, so they have to match
  // the real layout.
  pub.dmSize = sizeof(DEVMODEW);
  pub.dmDriverExtra = kDevmodePrivateSize;
  pub.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE |
                 DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX |
                 DM_YRESOLUTION | DM_TTOPTION | DM_COLLATE | DM_FORMNAME | DM_NUP | DM_ICMMETHOD |
                 DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
  pub.dmOrientation = DMORIENT_PORTRAIT;
  pub.dmPaperSize =
      paper != nullptr ? paper->code : static_cast<SHORT>(letter ? kPaperLetter : kPaperA4);
  if (paper != nullptr) {
    pub.dmPaperLength = toTenthsMm(paper->ps.height);
    pub.dmPaperWidth = toTenthsMm(paper->ps.width);
    WCHAR form[CCHFORMNAME];
    ansiToWide(form, CCHFORMNAME, paper->name);
    std::memcpy(pub.dmFormName, form, sizeof form);
  }
  pub.dmScale = 100;
  pub.dmCopies = 1;
  pub.dmDefaultSource = 15;
  pub.dmPrintQuality = model.resolutions.count > 0 ? model.resolutions[0].xdpi : 600;
  pub.dmYResolution = pub.dmPrintQuality;
  pub.dmColor = DMCOLOR_MONOCHROME;
  pub.dmDuplex = DMDUP_SIMPLEX;
  pub.dmTTOption = 3;
  pub.dmCollate = model.has(kFeatMop) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  pub.dmNup = 1;
  pub.dmICMMethod = 1;
  pub.dmICMIntent = 0;
  pub.dmMediaType = 256;
  pub.dmDitherType = 1;

  p.PrivVersion = kPrivVersion;
  p.PrivStamp = kPrivStamp;
  p.MediaColorCode = 1;
  p.MediaTypeCopy = 256;
  p.PaperVariant = kNoPaperVariant;
  p.PaperFeedEdge = paper != nullptr ? paper->feedEdge : 0;
  p.NupCount = 1;
  p.reserved28 = 1;
  p.CollateFlag = model.has(kFeatMop) ? 1 : 0;
  p.UserPaperIndex = -1;
  // The first paper that allows a custom size supplies the starting size, its smallest one.
  // Without such a paper the index stays -1.
  for (std::size_t i = 0; i < model.papers.count; ++i) {
    const PaperRecord& custom = model.papers[i];
    if (custom.customSize == 0) continue;
    p.UserPaperIndex = static_cast<std::int32_t>(i);
    p.UserPaperUnit = letter ? 1 : 2;
    p.UserPaperWidth = custom.userSize.minWidth;
    p.UserPaperHeight = custom.userSize.minHeight;
    p.UserPaperPortrait = custom.userSize.minWidth <= custom.userSize.minHeight ? 1 : 0;
    break;
  }
  // One range from page 1 to 0xFFFF covers the whole job. DevmodeMerge takes a first page of 0 as
  // a range never filled in.
  p.PaperRanges[0].firstPage = 1;
  p.PaperRanges[0].lastPage = 0xFFFF;
  p.PaperRanges[0].tray = 15;
  p.PaperRanges[0].value1 = -1;
  p.PaperRanges[0].value2 = -1;
  p.reserved14520 = 15;
  p.MeasureUnit = letter ? 1 : 2;
  p.JobIdMode = model.has(kFeatSnmp) ? 2 : 0;
  p.OutputMode = kOutputModeNormal;
  p.PjlFirstPage = 1;
  p.PjlLastPage = 0xFFFF;
  for (ExtraSheet& sheet : p.ExtraSheets) sheet.tray = 15;
  p.TrueTypeOption = 3;
  p.PrinterScreen = 1;
  p.GammaFromPrinterData = ps ? 0 : 1;
  // Has to be the selected language word, since DevmodeGetPrinterDefault compares a stored record
  // with that same word.
  p.PdlWord = model.selectedPdl;
  p.JobFlags = model.modelSubNumber == 'B' ? 0 : 12;
  p.ImageMode = ps && (model.graphicsPrefs & kPrefGrayScaleImage) ? 21 : 5;
  p.DownloadLimit = ps ? model.memorySize1 : model.memorySize2;
  p.WaitTimeout = 40;
  setPrivateName(p, printerName);
  p.CopiesCopy = 1;
  return 1;
}

int DevmodeGetPrinterDefault(const DevmodeContext& ctx, const WCHAR* printerName,
                             DevmodeFull* out) {
  if (out == nullptr || printerName == nullptr || !ctx.model) return 0;
  const WORD pdl = ctx.model->selectedPdl;
  bool found = false;
  // Level 9 holds the user's own defaults and level 8 those shared by all users, so the user's win
  // when both are valid.
  for (DWORD level : {9u, 8u}) {
    if (ctx.printer != nullptr && readPrinterSettings(ctx.printer, level, *out) &&
        DevmodeIsValid(out, kFullSize, pdl)) {
      found = true;
      break;
    }
  }
  // A record that was read but found invalid may still be in the output; filling the defaults
  // overwrites it completely.
  if (!found) DevmodeFillDefaults(ctx, printerName, out);
  // Also done for a stored record, so the name is that of the printer asked about and not the one
  // it was saved under. DevmodeMerge compares this name for records bound to a printer.
  setPrivateName(out->priv, printerName);
  return 1;
}

// Returns 1 when the staple code can stay and 0 when it cannot, even if a replacement was found.
// The replacement is the first usable candidate in the fixed order, or 0 when none fits: if 2
// fails and 4 does too but 16 is usable, the result is 0 with replacement 16.
int DevmodeFixFeature(const ModelDesc& model, const DevmodeFull& settings, int code, int allowed,
                      int orientType, int* replacement) {
  if (replacement != nullptr) *replacement = 0;
  if (code == 0) return 1;
  switch (code) {
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 256:
      break;
    default:
      return 0;
  }
  if (stapleUsable(model, settings, static_cast<std::uint16_t>(code), allowed, orientType))
    return 1;
  // Code 256 is given no substitute, though it can itself be the last substitute for another code.
  if (code == 256) return 0;
  for (int candidate : {4, 16, 8, 2, 32, 256}) {
    if (stapleUsable(model, settings, static_cast<std::uint16_t>(candidate), allowed, orientType)) {
      if (replacement != nullptr) *replacement = candidate;
      break;
    }
  }
  return 0;
}

int DevmodeMerge(const DevmodeContext& ctx, DevmodeFull* defaults, const void* app,
                 std::size_t appBytes, PaperRecord* customPaper) {
  if (defaults == nullptr || app == nullptr || !ctx.model) return 0;
  const ModelDesc& model = *ctx.model;
  // Working copies: the application's record as far as it goes (the rest zero), and the result.
  std::unique_ptr<DevmodeFull> a(new (std::nothrow) DevmodeFull);
  std::unique_ptr<DevmodeFull> r(new (std::nothrow) DevmodeFull);
  // The result is built in a copy, so giving up here leaves the caller's defaults as they were.
  if (!a || !r) return 0;
  std::memset(static_cast<void*>(a.get()), 0, kFullSize);
  std::memcpy(static_cast<void*>(r.get()), defaults, kFullSize);
  std::size_t pubBytes = std::min<std::size_t>(appBytes, sizeof(DEVMODEW));
  std::memcpy(static_cast<void*>(a.get()), app, pubBytes);
  if (pubBytes >= offsetof(DEVMODEW, dmSize) + 2) {
    // Fields behind the size the application gave are not its own.
    std::size_t given = std::min<std::size_t>(pubBytes, a->pub.dmSize);
    // Clears what lies between the stated size and the end of the public part. With a dmSize of
    // 100, bytes from 100 on read as zero, whatever the application's buffer held there.
    std::memset(reinterpret_cast<char*>(a.get()) + given, 0, sizeof(DEVMODEW) - given);
  } else {
    // Too short even to hold its own dmSize, so nothing of it can be relied on; all fields flags
    // are then zero and no public value is taken.
    std::memset(static_cast<void*>(a.get()), 0, sizeof(DEVMODEW));
  }
  // The private part is copied when both the buffer length and the sizes stated in the record
  // agree with this driver's layout.
  const bool fullRecord = appBytes >= kFullSize && a->pub.dmSize == sizeof(DEVMODEW) &&
                          a->pub.dmDriverExtra == kDevmodePrivateSize;
  if (fullRecord)
    std::memcpy(&a->priv, static_cast<const char*>(app) + sizeof(DEVMODEW), kDevmodePrivateSize);
  DEVMODEW& rp = r->pub;
  DevmodePrivate& rv = r->priv;
  const DEVMODEW& ap = a->pub;
  const bool letter = LocaleUsesLetter(ctx.printer) != 0;

  // 1. Is the application's private part ours?
  if (a->pub.dmDriverVersion == 0) a->pub.dmDriverVersion = rp.dmDriverVersion;
  bool privateUsable = fullRecord && rp.dmSize == sizeof(DEVMODEW) &&
                       rp.dmDriverExtra == kDevmodePrivateSize &&
                       ap.dmDriverVersion == rp.dmDriverVersion &&
                       a->priv.PrivVersion == kPrivVersion && a->priv.PrivStamp == rv.PrivStamp;
  // A record bound to a printer must carry that printer's name, compared without case. On a
  // mismatch its private part is dropped, but its public fields are still merged below.
  if (privateUsable && (a->priv.BindFlags & kBindToPrinter)) {
    terminateTexts(a->priv);
    privateUsable = base::equalsNoCase(privateName(rv), privateName(a->priv));
  }
  // 2.
  if (ap.dmSpecVersion > rp.dmSpecVersion) rp.dmSpecVersion = ap.dmSpecVersion;
  // 3. Public fields the application set.
  const DWORD fields = ap.dmFields;
  // Fields without their flag keep the default's value. A flagged but unusable value is replaced
  // by a fixed fallback, not by the default's: orientation 3 gives 1 even when the defaults say
  // landscape.
  if (fields & DM_ORIENTATION) {
    rp.dmOrientation = ap.dmOrientation == 1 || ap.dmOrientation == 2 ? ap.dmOrientation : 1;
    rp.dmFields |= DM_ORIENTATION;
  }
  if (fields & DM_PAPERSIZE) {
    rp.dmPaperSize = model.findPaper(ap.dmPaperSize)
                         ? ap.dmPaperSize
                         : static_cast<SHORT>(letter ? kPaperLetter : kPaperA4);
    rp.dmFields |= DM_PAPERSIZE;
    // Length, width and form name still describe the default's paper, so their flags are withdrawn
    // once the size code is taken from the application.
    rp.dmFields &= ~(DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH);
  }
  if (fields & DM_SCALE) {
    rp.dmScale = ap.dmScale >= 10 && ap.dmScale <= 400 ? ap.dmScale : 100;
    rp.dmFields |= DM_SCALE;
  }
  if (fields & DM_COPIES) {
    rp.dmCopies = ap.dmCopies >= 1 ? ap.dmCopies : 1;
    rv.CopiesCopy = static_cast<std::uint16_t>(rp.dmCopies);
    rp.dmFields |= DM_COPIES;
  }
  if (fields & DM_DEFAULTSOURCE) {
    SHORT s = ap.dmDefaultSource;
    // Sources 15 and 500 pass without a tray test; above 256 the remainder is the tray number, so
    // 258 needs the model to have tray 2.
    rp.dmDefaultSource = s == 15 || s == 500 || (s > 256 && model.hasTray(s - 256)) ? s : 15;
    rp.dmFields |= DM_DEFAULTSOURCE;
  }
  if (fields & DM_PRINTQUALITY) {
    rp.dmPrintQuality = model.hasResolution(ap.dmPrintQuality) ? ap.dmPrintQuality : 600;
    rp.dmYResolution = rp.dmPrintQuality;
    rp.dmFields |= DM_PRINTQUALITY;
    rp.dmFields &= ~DM_YRESOLUTION;
  }
  if (fields & DM_DUPLEX) {
    SHORT d = ap.dmDuplex;
    rp.dmDuplex = d == 1 || ((d == 2 || d == 3) && model.has(kFeatDuplex)) ? d : 1;
    rp.dmFields |= DM_DUPLEX;
  }
  if (fields & DM_TTOPTION) {
    SHORT t = ap.dmTTOption;
    rp.dmTTOption = t == 0 || t == 2 || t == 3 ? t : 2;
    rp.dmFields |= DM_TTOPTION;
  }
  if (fields & DM_MEDIATYPE) {
    DWORD m = ap.dmMediaType;
    // The upper limit is tested first so that the cast to int cannot change the value.
    rp.dmMediaType = m <= 0x7FFF && model.hasMediaType(static_cast<int>(m)) ? m : 256;
    rp.dmFields |= DM_MEDIATYPE;
  }
  // 4.
  rp.dmFields &= ~DM_NUP;
  // The public count is fixed at 1; pages per sheet are carried by the private NupCount.
  rp.dmNup = 1;
  // 5.
  if (privateUsable) std::memcpy(&r->priv, &a->priv, kDevmodePrivateSize);
  // Done whichever private part won, since the defaults may come from a stored record too.
  terminateTexts(rv);
  // 6.
  rv.PdlWord = mergedPdl(model);
  const bool pcl5 = rv.PdlWord == kPdlWordPcl;
  const bool ps = rv.PdlWord == kPdlWordPs;
  // 7.
  if (!pcl5) {
    if (!validNup(rv.NupCount)) rv.NupCount = 1;
    if (rv.BookletMode != 1 && rv.BookletMode != 2) rv.BookletMode = 0;
  } else {
    // PCL 5 gets no pages-per-sheet or booklet layout here. Dropping a booklet also drops the
    // fold, staple and duplex settings that came with it.
    rv.NupCount = 1;
    rv.TrueTypeOutline = 0;
    if (rv.BookletMode != 0) {
      rv.BookletMode = 0;
      rv.FoldCode = 0;
      rv.StaplePosition = 0;
      rp.dmDuplex = 1;
    }
  }
  // 8.
  if (!(rv.PageOrder == 3 && model.has(kFeatPjlReverseOrder))) rv.PageOrder = 0;
  // 9.
  if (rv.CollateFlag != 0) {
    // A set private flag switches public collation on; when it is 0 the public value stays as the
    // defaults had it.
    rp.dmFields |= DM_COLLATE;
    rp.dmCollate = 1;
  }
  // 10. Custom paper.
  int customIndex = -1;
  for (std::size_t i = 0; i < model.papers.count; ++i) {
    if (model.papers[i].customSize != 0) {
      customIndex = static_cast<int>(i);
      break;
    }
  }
  if (customIndex < 0) {
    rv.UserPaperIndex = -1;
    rv.UserPaperUnit = 0;
    rv.UserPaperWidth = 0;
    rv.UserPaperHeight = 0;
    rv.UserPaperPortrait = 0;
  } else {
    const UserSizeLimits& lim = model.papers[static_cast<std::size_t>(customIndex)].userSize;
    // User sizes are kept when they were made for this model's custom paper; an index from
    // elsewhere resets them to the smallest size.
    if (rv.UserPaperIndex == customIndex) {
      if (rv.UserPaperUnit != 1 && rv.UserPaperUnit != 2) rv.UserPaperUnit = letter ? 1 : 2;
      std::int32_t w = rv.UserPaperWidth;
      std::int32_t h = rv.UserPaperHeight;
      // The untouched minimum size is brought to short side first: a minimum of 5000 by 3000
      // becomes 3000 by 5000 with the portrait flag 0. A square leaves the flag alone.
      if (w == lim.minWidth && h == lim.minHeight) {
        if (w < h) {
          rv.UserPaperPortrait = 1;
        } else if (w > h) {
          rv.UserPaperWidth = h;
          rv.UserPaperHeight = w;
          rv.UserPaperPortrait = 0;
        }
      } else if (rv.UserPaperPortrait != 0) {
        rv.UserPaperPortrait = 1;
        rv.UserPaperWidth = clampTo(w, lim.minWidth, lim.maxWidth);
        rv.UserPaperHeight = clampTo(h, lim.minHeight, lim.maxHeight);
      } else {
        // Without the portrait flag the sides trade limits. With width limits 100 to 300 and
        // height limits 150 to 450, a size of 500 by 90 becomes width 450 and height 100.
        rv.UserPaperHeight = clampTo(h, lim.minWidth, lim.maxWidth);
        rv.UserPaperWidth = clampTo(w, lim.minHeight, lim.maxHeight);
      }
    } else {
      rv.UserPaperIndex = customIndex;
      rv.UserPaperUnit = letter ? 1 : 2;
      rv.UserPaperWidth = std::min(lim.minWidth, lim.minHeight);
      rv.UserPaperHeight = std::max(lim.minWidth, lim.minHeight);
      rv.UserPaperPortrait = lim.minHeight < lim.minWidth ? 0 : 1;
    }
  }
  PaperRecord custom;
  // Runs after the size is settled, so the copy carries the final sides and matching finishing. It
  // is used for the staple test and handed to the caller at the end.
  PaperFixUserSize(*r, model, &custom);
  // 11. Paper variant.
  {
    const std::uint32_t variant = rv.PaperVariant;
    const std::int32_t code =
        variant == kNoPaperVariant ? rp.dmPaperSize : static_cast<std::int32_t>(variant);
    const PaperRecord* rec =
        variant == kNoPaperVariant || variant <= 0x7FFF ? model.findPaper(code) : nullptr;
    if (rec != nullptr) {
      // The wanted feed edge can be met by another record with the same secondary code, but just
      // when a variant is chosen; failing that, the edge follows the record.
      if (rec->feedEdge != rv.PaperFeedEdge) {
        bool found = false;
        if (variant != kNoPaperVariant) {
          for (const PaperRecord& other : model.papers) {
            if (other.secondaryCode == rec->secondaryCode && other.feedEdge == rv.PaperFeedEdge) {
              rv.PaperVariant = static_cast<std::uint16_t>(other.secondaryCode);
              found = true;
              break;
            }
          }
        }
        if (!found) rv.PaperFeedEdge = rec->feedEdge;
      }
    } else {
      // An unknown variant is dropped and the paper size decides again, with edge 2 when that size
      // is unknown as well.
      rv.PaperVariant = kNoPaperVariant;
      const PaperRecord* sized = model.findPaper(rp.dmPaperSize);
      rv.PaperFeedEdge = sized != nullptr ? sized->feedEdge : 2;
    }
  }
  // 12. Staple.
  if (rv.StaplePosition != 0) {
    int idx = chosenPaperIndex(model, *r);
    // With no paper found every staple bit is allowed, which leaves the decision to the rules.
    int allowed = 0xFFFF;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (idx >= 0) {
      const PaperRecord& paper =
          idx == rv.UserPaperIndex ? custom : model.papers[static_cast<std::size_t>(idx)];
      allowed = paper.finishing.stapleMask;
      width = paper.ps.width;
      height = paper.ps.height;
    }
    unsigned small = 1;
    unsigned large = 1;
    NupGrid(validNup(rv.NupCount) ? rv.NupCount : 1, small, large);
    // Tells whether one page cell is wider than high. One page on 8500 by 11000 compares 8500 with
    // 11000 and is not; two pages compare 17000 with 11000 and are. In portrait the first gives
    // orientation 1 and the second 2, which turns the staple code. The products are 64-bit so that
    // large sizes cannot overflow.
    const bool cellWide = std::int64_t{width} * large >= std::int64_t{height} * small && width > 0;
    const bool landscape = rp.dmOrientation == DMORIENT_LANDSCAPE;
    const int orient = landscape != cellWide ? 2 : 1;
    int replacement = 0;
    // The replacement may be 0, which switches stapling off.
    if (!DevmodeFixFeature(model, *r, rv.StaplePosition, allowed, orient, &replacement) &&
        rv.PaperVariant != kNoPaperVariant)
      rv.StaplePosition = static_cast<std::uint16_t>(replacement);
  }
  // 13.
  if (rv.BookletMode != 0 && rv.PageOrder != 3) rv.PageOrder = 0;
  // 14. Paper ranges.
  if (rv.PaperRanges[0].firstPage == 0) {
    PaperRange& range = rv.PaperRanges[0];
    range.firstPage = 1;
    range.lastPage = 0xFFFF;
    range.tray = rp.dmDefaultSource == 500 ? 15 : rp.dmDefaultSource;
    range.value1 = -1;
    range.value2 = -1;
    for (std::size_t i = 0; i < 4; ++i) range.shift[i] = 0;
  }
  // 15. Finishing.
  if (!(model.has(kFeatFold) && (rv.FoldCode == 1 || rv.FoldCode == 2 || rv.FoldCode == 4)))
    rv.FoldCode = 0;
  {
    // Exactly one of these codes may stay; a combination such as 3 is cleared.
    const std::uint16_t punch = rv.PunchCode;
    if (!(model.has(kFeatPunch) &&
          (punch == 1 || punch == 2 || punch == 4 || punch == 8 || punch == 16)))
      rv.PunchCode = 0;
  }
  // The rules read the paper, staple and punch values from the merged record, so this test comes
  // after those are settled.
  if (rv.TrimOn != 0 && !(model.has(kFeatTrim) && !ConstraintCheck(model, *r, kKindTrim, 1)))
    rv.TrimOn = 0;
  // 16. Screen.
  if (rv.PrinterScreen == 0 && rv.ScreenFrequency == 0 && rv.ScreenAngle == 0 &&
      rv.GammaFromPrinterData == 0) {
    // All four at zero means no screen was chosen, so the set is taken over as a whole from the
    // defaults, which are still unchanged at this point.
    rv.PrinterScreen = defaults->priv.PrinterScreen;
    rv.ScreenFrequency = defaults->priv.ScreenFrequency;
    rv.ScreenAngle = defaults->priv.ScreenAngle;
    rv.GammaFromPrinterData = defaults->priv.GammaFromPrinterData;
  }
  // 17.
  rv.RasterMode = 0;
  // An incoming 21 is not kept but worked out again, so it survives just where PostScript and the
  // gray-scale preference both hold.
  if (rv.ImageMode != 3 && rv.ImageMode != 5)
    rv.ImageMode = ps && (model.graphicsPrefs & kPrefGrayScaleImage) ? 21 : 5;
  // 18.
  if (model.has(kFeatSnmp))
    rv.JobIdMode = rv.JobIdMode == 2 ? 2 : 1;
  else
    rv.JobIdMode = 0;
  // 19.
  std::memcpy(rv.text15148, defaults->priv.text15148, sizeof rv.text15148);
  // Puts back the defaults' texts, which the private copy of step 5 may have replaced.
  std::memcpy(rv.DocumentName, defaults->priv.DocumentName, sizeof rv.DocumentName);
  // 20.
  if (rv.BookletMode != 0 && rp.dmDuplex != 1) rp.dmDuplex = 3;
  // Derived after a booklet may have forced duplex to 3, so that the two agree: 2 gives 1, 3 gives
  // 2, simplex gives 0.
  rv.DuplexBinding = rp.dmDuplex == 2 ? 1 : rp.dmDuplex == 3 ? 2 : 0;
  rv.MediaTypeCopy = static_cast<std::uint16_t>(rp.dmMediaType);
  rv.TrueTypeOption = static_cast<std::uint16_t>(rp.dmTTOption);

  // The caller's defaults are replaced here in one go; the steps above still needed their old
  // values.
  std::memcpy(static_cast<void*>(defaults), r.get(), kFullSize);
  if (customPaper != nullptr) *customPaper = custom;
  return 1;
}

int DevmodeTakeForContext(const DevmodeContext& ctx, const void* app, std::size_t appBytes,
                          bool broadcastPort, const WCHAR* printerName, DevmodeFull* out) {
  if (out == nullptr || !ctx.model) return 0;
  // 1. An application record with the driver's layout is taken as it is.
  bool taken = false;
  if (app != nullptr && appBytes >= kFullSize) {
    DevmodeFull candidate;
    std::memcpy(&candidate, app, kFullSize);
    // The printer language is not compared here, unlike in DevmodeIsValid, so a record made under
    // another language is still taken.
    if (candidate.pub.dmSize == sizeof(DEVMODEW) &&
        candidate.pub.dmDriverExtra == kDevmodePrivateSize &&
        candidate.priv.PrivVersion == kPrivVersion) {
      std::memcpy(static_cast<void*>(out), &candidate, kFullSize);
      taken = true;
    }
  }
  // A record of any other layout is ignored as a whole; its public fields are not merged in.
  if (!taken && !DevmodeGetPrinterDefault(ctx, printerName, out)) return 0;
  DevmodePrivate& p = out->priv;
  // 2. The port decides the output mode.
  if (broadcastPort) {
    // A broadcast port forces its mode and clears the no-journal flag. On other ports a leftover
    // broadcast mode returns to normal, and other modes stay.
    p.JobFlags &= ~kJobFlagNoJournal;
    p.OutputMode = kOutputModeBroadcast;
  } else if (p.OutputMode == kOutputModeBroadcast) {
    p.OutputMode = kOutputModeNormal;
  }
  // 3. Indexes and texts from outside are made safe before anyone uses them.
  DevmodeMakeSafe(*out, *ctx.model);
  return 1;
}

// Settles the custom paper index, the page count per sheet and the text ends. Other fields, the
// custom width and height among them, pass through unchecked when the model has a custom-size
// paper.
void DevmodeMakeSafe(DevmodeFull& settings, const ModelDesc& model) {
  DevmodePrivate& p = settings.priv;
  PaperFixUserSize(settings, model);
  if (p.NupCount < 1 || !validNup(p.NupCount)) p.NupCount = 1;
  terminateTexts(p);
}

void NupGrid(unsigned n, unsigned& small, unsigned& large) {
  small = 1;
  large = n == 0 ? 1 : n;
  // Keeps the last divisor up to the square root, which gives the most nearly square grid: 12
  // passes 1 x 12 and 2 x 6 and ends at 3 x 4. For 0 the loop does not run and the grid is 1 x 1.
  for (unsigned d = 1; d * d <= n; ++d) {
    if (n % d == 0) {
      small = d;
      large = n / d;
    }
  }
}

bool DevmodeHasOwnScreen(const DevmodePrivate& priv) {
  // The angle is read as a signed 16-bit number, so 0xFFFF counts as -1 and means no screen of its
  // own.
  return priv.PrinterScreen == 0 && priv.ScreenFrequency > 0 &&
         static_cast<std::int16_t>(priv.ScreenAngle) >= 0;
}

}  // namespace pallux::render
