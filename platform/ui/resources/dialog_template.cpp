/*
 * Turns the bytes of a dialog resource, in either the plain or the extended form, into a
 * DialogTemplate. Fields have no stored offsets, so parseDialogTemplate() must read them through
 * one Reader in exactly the order they lie; a field skipped or read at the wrong width shifts
 * everything after it. The Reader remembers its first failure and from then on returns zeros and
 * empty values, which lets the parser read on without a check after each field. It tests failed()
 * in the item loop and at the end, and a template that failed is dropped whole.
 */
#include "platform/ui/resources/dialog_template.h"

#include "platform/base/bytes.h"

namespace pallux::ui {
namespace {

constexpr DWORD kSetFont = 0x40;  // DS_SETFONT (DS_SHELLFONT includes it)

// Reads little-endian fields from the template, never past its end.
class Reader {
 public:
  // Neither the bytes nor the error string is copied, so both must outlive the reader. The error
  // string may be null.
  Reader(std::span<const BYTE> bytes, std::string* error) : bytes_(bytes), error_(error) {}

  bool failed() const { return failed_; }
  std::size_t offset() const { return pos_; }

  WORD word(const char* what) {
    if (!need(2, what)) return 0;
    WORD v = base::loadLe16(bytes_.data() + pos_);
    pos_ += 2;
    return v;
  }
  // The low half comes first: the bytes 34 12 78 56 give 0x56781234.
  DWORD dword(const char* what) {
    WORD lo = word(what);
    WORD hi = word(what);
    return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
  }
  short shortValue(const char* what) { return static_cast<short>(word(what)); }
  BYTE byte(const char* what) {
    if (!need(1, what)) return 0;
    return bytes_[pos_++];
  }
  // Reads up to a zero word, which is consumed but not stored. If the data ends first, the part
  // read so far comes back and failed() is set.
  std::u16string string(const char* what) {
    std::u16string s;
    for (;;) {
      WORD c = word(what);
      if (failed_ || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }
  // The first word decides the form: 0 means absent, 0xFFFF means an ordinal follows, and anything
  // else is already the first letter of a name. So FFFF 0080 is ordinal 0x80, and a lone 0000 uses
  // up just two bytes.
  NameOrOrdinal nameOrOrdinal(const char* what) {
    NameOrOrdinal out;
    WORD first = word(what);
    if (failed_ || first == 0) return out;
    out.present = true;
    if (first == 0xFFFF) {
      out.isOrdinal = true;
      out.ordinal = word(what);
      return out;
    }
    out.name.push_back(static_cast<char16_t>(first));
    out.name += string(what);
    return out;
  }
  // Items start on a DWORD boundary of the template.
  void alignToDword() { pos_ = (pos_ + 3) & ~std::size_t{3}; }
  std::vector<BYTE> bytes(std::size_t n, const char* what) {
    if (!need(n, what)) return {};
    std::vector<BYTE> v(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                        bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return v;
  }
  void fail(const std::string& why) {
    // Only the first reason is kept, as later failures merely follow from it.
    if (!failed_ && error_ != nullptr) *error_ = why;
    failed_ = true;
  }

 private:
  bool need(std::size_t n, const char* what) {
    if (failed_) return false;
    // Written as a sum because alignToDword() can move pos_ past the end, where size minus
    // position would wrap round to a huge number.
    if (pos_ + n > bytes_.size()) {
      fail(std::string("the dialog template ends inside its ") + what + " (offset " +
           std::to_string(pos_) + " of " + std::to_string(bytes_.size()) + ")");
      return false;
    }
    return true;
  }

  std::span<const BYTE> bytes_;
  std::string* error_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace

std::u16string systemClassOfOrdinal(WORD ordinal) {
  switch (ordinal) {
    case 0x80:
      return u"BUTTON";
    case 0x81:
      return u"EDIT";
    case 0x82:
      return u"STATIC";
    case 0x83:
      return u"LISTBOX";
    case 0x84:
      return u"SCROLLBAR";
    case 0x85:
      return u"COMBOBOX";
    default:
      return {};
  }
}

std::optional<DialogTemplate> parseDialogTemplate(std::span<const BYTE> bytes, std::string* error) {
  Reader r(bytes, error);
  DialogTemplate t;
  WORD count = 0;
  // In the extended form the second word is 0xFFFF; in the plain form the same two bytes are the
  // high half of the style. The size is tested first because the bytes are indexed directly here.
  if (bytes.size() >= 4 && bytes[2] == 0xFF && bytes[3] == 0xFF) {
    t.extended = true;
    WORD version = r.word("version");
    r.word("signature");
    if (version != 1) {
      r.fail("the extended dialog template has version " + std::to_string(version) + ", not 1");
      return std::nullopt;
    }
    t.helpId = r.dword("help id");
    t.exStyle = r.dword("extended style");
    t.style = r.dword("style");
  } else {
    // The plain form stores the style before the extended style, the reverse of the extended form.
    t.style = r.dword("style");
    t.exStyle = r.dword("extended style");
  }
  count = r.word("item count");
  t.x = r.shortValue("position");
  t.y = r.shortValue("position");
  t.cx = r.shortValue("size");
  t.cy = r.shortValue("size");
  t.menu = r.nameOrOrdinal("menu");
  t.windowClass = r.nameOrOrdinal("class");
  t.title = r.string("title");
  // The font fields are in the data only when this style bit is set. Without it the items follow
  // the title directly.
  if (t.style & kSetFont) {
    t.hasFont = true;
    t.pointSize = r.word("font size");
    if (t.extended) {
      t.weight = r.word("font weight");
      t.italic = r.byte("font italic flag");
      t.charSet = r.byte("font character set");
    }
    t.face = r.string("font face");
  }
  for (WORD i = 0; i < count && !r.failed(); ++i) {
    // Offsets count from the start of the span, so the span must begin where the template does. An
    // item that would start at 30 starts at 32.
    r.alignToDword();
    DialogItemTemplate item;
    if (t.extended) {
      item.helpId = r.dword("item help id");
      item.exStyle = r.dword("item extended style");
      item.style = r.dword("item style");
    } else {
      item.style = r.dword("item style");
      item.exStyle = r.dword("item extended style");
    }
    item.x = r.shortValue("item position");
    item.y = r.shortValue("item position");
    item.cx = r.shortValue("item size");
    item.cy = r.shortValue("item size");
    // The id takes four bytes in the extended form and two in the plain one.
    item.id = t.extended ? r.dword("item id") : r.word("item id");
    item.windowClass = r.nameOrOrdinal("item class");
    item.title = r.nameOrOrdinal("item title");
    WORD extra = r.word("item creation data size");
    item.creationData = r.bytes(extra, "item creation data");
    // After a failed read the class is absent too, so only a complete item is blamed for having
    // none.
    if (!item.windowClass.present && !r.failed()) {
      r.fail("dialog item " + std::to_string(i) + " has no class");
      break;
    }
    t.items.push_back(std::move(item));
  }
  if (r.failed()) return std::nullopt;
  return t;
}

}  // namespace pallux::ui
