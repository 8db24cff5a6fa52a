// DIALOG and DIALOGEX: dialog templates in their binary layouts.
//
// DIALOG:   style, extended style (32 bits each), item count (16), x, y, cx, cy (signed 16),
//           menu, class (each 0x0000 for none, 0xFFFF and an ordinal, or a UTF-16 name),
//           title (UTF-16); with DS_SETFONT the point size (16) and the face (UTF-16). Items
//           start on 4-byte boundaries: style, extended style, x, y, cx, cy, id (16), class,
//           text (name or ordinal), creation data size (16, always 0 here).
// DIALOGEX: version 1, signature 0xFFFF, help id, extended style, style (32 bits each), item
//           count, x, y, cx, cy, menu, class, title; with DS_SETFONT the point size, weight
//           (16), italic and character set (8 each) and the face. Items on 4-byte boundaries:
//           help id, extended style, style, x, y, cx, cy, id (32), class, text, creation data
//           size (16, always 0 here).
#include <optional>

#include "tools/rc/script.h"
#include "tools/rc/text.h"

namespace pallux::rc {
namespace {

constexpr std::uint32_t kWsChild = 0x40000000;
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsTabStop = 0x00010000;
constexpr std::uint32_t kWsGroup = 0x00020000;
constexpr std::uint32_t kWsBorder = 0x00800000;
constexpr std::uint32_t kWsCaption = 0x00C00000;
constexpr std::uint32_t kDefaultDialogStyle = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
constexpr std::uint32_t kDsSetFont = 0x40;
constexpr std::uint16_t kDefaultCharset = 1;

// Predefined class atoms.
constexpr std::uint16_t kButton = 0x80;
constexpr std::uint16_t kEdit = 0x81;
constexpr std::uint16_t kStatic = 0x82;
constexpr std::uint16_t kListBox = 0x83;
constexpr std::uint16_t kScrollBar = 0x84;
constexpr std::uint16_t kComboBox = 0x85;

// A text or an ordinal, as templates hold names, classes and control texts.
struct NameOrOrdinal {
  bool isOrdinal = false;
  std::uint16_t ordinal = 0;
  std::u32string text;
  Location at;
};

void putNameOrOrdinal(std::vector<std::uint8_t>* out, const std::optional<NameOrOrdinal>& value,
                      unsigned codePage) {
  if (!value) {
    putU16(out, 0);
  } else if (value->isOrdinal) {
    putU16(out, 0xFFFF);
    putU16(out, value->ordinal);
  } else {
    putText(out, value->text, codePage, value->at);
  }
}

NameOrOrdinal ofKey(const Key& key, const Location& at) {
  NameOrOrdinal v;
  v.at = at;
  if (key.isId) {
    v.isOrdinal = true;
    v.ordinal = key.id;
  } else {
    v.text.assign(key.name.begin(), key.name.end());
  }
  return v;
}

// A control statement's style: WS_CHILD | WS_VISIBLE and the statement's own style, then the
// script's style terms, each ORed in or, after NOT, cleared. A statement whose control type the
// script chooses (COMBOBOX: simple, drop-down or drop-down list) has no type of its own; its
// usual style stands for a style only when the script gives none.
struct ControlKind {
  const char* keyword;
  enum Form { kText, kNoText, kIcon } form;
  std::uint16_t atom;
  std::uint32_t style;          // besides WS_CHILD | WS_VISIBLE
  std::uint32_t styleWhenNone;  // in place of a style the script does not give
};

constexpr ControlKind kControls[] = {
    {"LTEXT", ControlKind::kText, kStatic, 0x0 | kWsGroup, 0},
    {"RTEXT", ControlKind::kText, kStatic, 0x2 | kWsGroup, 0},
    {"CTEXT", ControlKind::kText, kStatic, 0x1 | kWsGroup, 0},
    {"PUSHBUTTON", ControlKind::kText, kButton, 0x0 | kWsTabStop, 0},
    {"DEFPUSHBUTTON", ControlKind::kText, kButton, 0x1 | kWsTabStop, 0},
    {"PUSHBOX", ControlKind::kText, kButton, 0xA | kWsTabStop, 0},
    {"CHECKBOX", ControlKind::kText, kButton, 0x2 | kWsTabStop, 0},
    {"AUTOCHECKBOX", ControlKind::kText, kButton, 0x3 | kWsTabStop, 0},
    {"STATE3", ControlKind::kText, kButton, 0x5 | kWsTabStop, 0},
    {"AUTO3STATE", ControlKind::kText, kButton, 0x6 | kWsTabStop, 0},
    {"RADIOBUTTON", ControlKind::kText, kButton, 0x4 | kWsTabStop, 0},
    {"AUTORADIOBUTTON", ControlKind::kText, kButton, 0x9 | kWsTabStop, 0},
    {"GROUPBOX", ControlKind::kText, kButton, 0x7, 0},
    {"EDITTEXT", ControlKind::kNoText, kEdit, kWsBorder | kWsTabStop, 0},
    {"LISTBOX", ControlKind::kNoText, kListBox, 0x1 | kWsBorder, 0},         // LBS_NOTIFY
    {"COMBOBOX", ControlKind::kNoText, kComboBox, 0x0, 0x1 | kWsTabStop},  // CBS_SIMPLE
    {"SCROLLBAR", ControlKind::kNoText, kScrollBar, 0x0, 0},
    {"ICON", ControlKind::kIcon, kStatic, 0x3, 0},  // SS_ICON
};

class DialogReader {
 public:
  DialogReader(ReadContext& ctx, bool extended) : ctx_(ctx), s_(ctx.script), ex_(extended) {}

  void run(const Key& name, const Location& at) {
    s_.skipMemoryOptions();
    x_ = s_.coordinate("x");
    s_.expectComma("x");
    y_ = s_.coordinate("y");
    s_.expectComma("y");
    cx_ = s_.coordinate("width");
    s_.expectComma("width");
    cy_ = s_.coordinate("height");
    if (ex_ && s_.peek().isPunct(",")) {
      s_.next();
      helpId_ = s_.number("help id", 0xFFFFFFFFu);
    }
    options();
    s_.expectBegin();
    while (true) {
      Token t = s_.peek();
      if (Script::isEnd(t)) {
        s_.next();
        break;
      }
      if (t.kind == TokenKind::kEnd) throw CompileError(t.at, "dialog without END");
      control();
    }
    if (items_.size() > 0xFFFF) throw CompileError(at, "too many controls in one dialog");
    ctx_.set.add(Key::ofId(5), name, layout(), at, language_,
                 static_cast<std::uint16_t>(ctx_.codePage));
  }

 private:
  struct Item {
    std::uint32_t helpId = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t style = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t id = 0;
    NameOrOrdinal cls;
    std::optional<NameOrOrdinal> text;
  };

  void options() {
    language_ = ctx_.language;
    while (true) {
      Token t = s_.peek();
      if (Script::isBegin(t) || t.kind == TokenKind::kEnd) return;
      s_.next();
      std::string word = t.kind == TokenKind::kIdentifier ? upper(t.text) : "";
      if (word == "STYLE") {
        style_ = s_.styleFlags(0);
        styleGiven_ = true;
      } else if (word == "EXSTYLE") {
        exStyle_ = s_.styleFlags(0);
      } else if (word == "CAPTION") {
        caption_ = s_.strings();
        captionAt_ = t.at;
      } else if (word == "FONT") {
        font(t.at);
      } else if (word == "MENU") {
        menu_ = ofKey(s_.nameOrId("menu"), t.at);
      } else if (word == "CLASS") {
        cls_ = textOrOrdinal("class");
      } else if (word == "LANGUAGE") {
        language_ = s_.language();
      } else if (word == "CHARACTERISTICS" || word == "VERSION") {
        s_.number(word == "VERSION" ? "version" : "characteristics", 0xFFFFFFFFu);
      } else {
        throw CompileError(t.at, "unknown dialog statement " + describe(t) +
                                     " (expected STYLE, EXSTYLE, CAPTION, FONT, MENU, CLASS, "
                                     "LANGUAGE or BEGIN)");
      }
    }
  }

  void font(const Location& at) {
    fontSize_ = static_cast<std::uint16_t>(s_.number("point size", 0xFFFF));
    s_.expectComma("the point size");
    fontFace_ = s_.strings();
    fontAt_ = at;
    hasFont_ = true;
    if (!s_.peek().isPunct(",")) return;
    if (!ex_)
      throw CompileError(s_.peek().at, "font weight, italic and character set need DIALOGEX");
    s_.next();
    fontWeight_ = static_cast<std::uint16_t>(s_.number("font weight", 1000));
    if (!s_.peek().isPunct(",")) return;
    s_.next();
    fontItalic_ = static_cast<std::uint8_t>(s_.number("italic flag", 1));
    if (!s_.peek().isPunct(",")) return;
    s_.next();
    fontCharset_ = static_cast<std::uint8_t>(s_.number("character set", 0xFF));
  }

  // A text, or a number that stands for an ordinal (resource ids of icons and bitmaps).
  NameOrOrdinal textOrOrdinal(const char* what) {
    Token t = s_.peek();
    NameOrOrdinal v;
    v.at = t.at;
    if (t.kind == TokenKind::kString) {
      v.text = s_.strings();
    } else if (t.kind == TokenKind::kIdentifier && !isKeyword(t, "NOT")) {
      s_.next();  // a name that no #define gives a value: a named resource
      v.text.assign(t.text.begin(), t.text.end());
    } else {
      v.isOrdinal = true;
      v.ordinal = static_cast<std::uint16_t>(s_.number(what, 0xFFFF));
    }
    return v;
  }

  std::uint32_t controlId() { return s_.itemId("control id", ex_); }

  void rectangle(Item* item, bool sizeOptional) {
    item->x = s_.coordinate("x");
    s_.expectComma("x");
    item->y = s_.coordinate("y");
    if (sizeOptional && !s_.peek().isPunct(",")) return;
    s_.expectComma("y");
    item->cx = s_.coordinate("width");
    s_.expectComma("width");
    item->cy = s_.coordinate("height");
  }

  // [, style [, extended style [, help id]]]; kind: the statement, null after CONTROL (whose
  // style has been read).
  void trailing(Item* item, const ControlKind* kind) {
    if (kind != nullptr) {
      if (!s_.peek().isPunct(",")) {
        item->style |= kind->styleWhenNone;
        return;
      }
      s_.next();
      item->style = s_.styleFlags(item->style);
    }
    if (!s_.peek().isPunct(",")) return;
    s_.next();
    item->exStyle = s_.styleFlags(0);
    if (!s_.peek().isPunct(",")) return;
    if (!ex_) throw CompileError(s_.peek().at, "control help ids need DIALOGEX");
    s_.next();
    item->helpId = s_.number("help id", 0xFFFFFFFFu);
  }

  void control() {
    Token t = s_.next();
    Item item;
    if (isKeyword(t, "CONTROL")) {
      item.text = textOrOrdinal("control text");
      s_.expectComma("the control text");
      item.id = controlId();
      s_.expectComma("the control id");
      item.cls = controlClass();
      s_.expectComma("the class");
      item.style = s_.styleFlags(kWsChild | kWsVisible);
      s_.expectComma("the style");
      rectangle(&item, false);
      trailing(&item, nullptr);
      items_.push_back(std::move(item));
      return;
    }
    const ControlKind* kind = nullptr;
    for (const auto& k : kControls)
      if (isKeyword(t, k.keyword)) kind = &k;
    if (kind == nullptr) throw CompileError(t.at, "unknown control statement " + describe(t));
    item.cls.isOrdinal = true;
    item.cls.ordinal = kind->atom;
    item.style = kWsChild | kWsVisible | kind->style;
    if (kind->form != ControlKind::kNoText) {
      item.text = textOrOrdinal("control text");
      s_.expectComma("the control text");
    } else {
      item.text = NameOrOrdinal{};
    }
    item.id = controlId();
    s_.expectComma("the control id");
    bool sizeOptional = kind->form == ControlKind::kIcon;
    rectangle(&item, sizeOptional);
    trailing(&item, kind);
    items_.push_back(std::move(item));
  }

  NameOrOrdinal controlClass() {
    static const std::pair<const char*, std::uint16_t> kAtoms[] = {
        {"BUTTON", kButton},   {"EDIT", kEdit},           {"STATIC", kStatic},
        {"LISTBOX", kListBox}, {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};
    NameOrOrdinal v = textOrOrdinal("class");
    if (!v.isOrdinal) {
      std::string ascii = upper(toUtf8(v.text));
      for (const auto& [name, atom] : kAtoms) {
        if (ascii == name) {
          v.isOrdinal = true;
          v.ordinal = atom;
        }
      }
    }
    return v;
  }

  std::vector<std::uint8_t> layout() {
    std::uint32_t style = styleGiven_ ? style_ : kDefaultDialogStyle;
    if (!caption_.empty()) style |= kWsCaption;
    if (hasFont_) style |= kDsSetFont;
    unsigned cp = ctx_.codePage;
    std::vector<std::uint8_t> out;
    if (ex_) {
      putU16(&out, 1);
      putU16(&out, 0xFFFF);
      putU32(&out, helpId_);
      putU32(&out, exStyle_);
      putU32(&out, style);
    } else {
      putU32(&out, style);
      putU32(&out, exStyle_);
    }
    putU16(&out, static_cast<std::uint32_t>(items_.size()));
    for (std::int16_t v : {x_, y_, cx_, cy_}) putU16(&out, static_cast<std::uint16_t>(v));
    putNameOrOrdinal(&out, menu_, cp);
    putNameOrOrdinal(&out, cls_, cp);
    putText(&out, caption_, cp, captionAt_);
    if (style & kDsSetFont) {
      putU16(&out, fontSize_);
      if (ex_) {
        putU16(&out, fontWeight_);
        out.push_back(fontItalic_);
        out.push_back(fontCharset_);
      }
      putText(&out, fontFace_, cp, fontAt_);
    }
    for (const Item& item : items_) {
      padTo(&out, 4);
      if (ex_) {
        putU32(&out, item.helpId);
        putU32(&out, item.exStyle);
        putU32(&out, item.style);
      } else {
        putU32(&out, item.style);
        putU32(&out, item.exStyle);
      }
      for (std::int16_t v : {item.x, item.y, item.cx, item.cy})
        putU16(&out, static_cast<std::uint16_t>(v));
      if (ex_)
        putU32(&out, item.id);
      else
        putU16(&out, item.id);
      putNameOrOrdinal(&out, item.cls, cp);
      putNameOrOrdinal(&out, item.text, cp);
      putU16(&out, 0);  // no creation data
    }
    return out;
  }

  ReadContext& ctx_;
  Script& s_;
  bool ex_;
  std::int16_t x_ = 0, y_ = 0, cx_ = 0, cy_ = 0;
  std::uint32_t helpId_ = 0;
  std::uint32_t style_ = 0;
  bool styleGiven_ = false;
  std::uint32_t exStyle_ = 0;
  std::u32string caption_;
  Location captionAt_;
  bool hasFont_ = false;
  std::uint16_t fontSize_ = 0;
  std::uint16_t fontWeight_ = 0;
  std::uint8_t fontItalic_ = 0;
  std::uint8_t fontCharset_ = kDefaultCharset;
  std::u32string fontFace_;
  Location fontAt_;
  std::optional<NameOrOrdinal> menu_;
  std::optional<NameOrOrdinal> cls_;
  std::uint16_t language_ = 0;
  std::vector<Item> items_;
};

}  // namespace

void readDialog(ReadContext& ctx, const Key& name, const Location& at, bool extended) {
  DialogReader(ctx, extended).run(name, at);
}

}  // namespace pallux::rc
