/*
 * Serializes a DialogSpec into the bytes of a dialog template and creates a live dialog from them.
 * buildTemplate sends the header, the optional font block and then the items through a Writer,
 * which only appends, so fields must be written in layout order. showDialog hands the result to
 * the dialog manager, then shows the window and settles it.
 */
#include "platform/ui/tests/widgets/template_builder.h"

#include "platform/ui/tests/widgets/ui_fixture.h"

namespace pallux::ui::testing {
namespace {

struct Writer {
  std::vector<BYTE> out;
  void word(WORD v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
  }
  void dword(DWORD v) {
    word(static_cast<WORD>(v));
    word(static_cast<WORD>(v >> 16));
  }
  void string(const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  }
  // An ordinal goes out as 0xFFFF and the number, so kButton becomes FF FF 80 00; ordinal 0 means
  // the string is written, and an empty one is just its terminator.
  void ordinalOr(WORD ordinal, const std::u16string& s) {
    if (ordinal != 0) {
      word(0xFFFF);
      word(ordinal);
    } else {
      string(s);
    }
  }
  void align() {
    while (out.size() % 4 != 0) out.push_back(0);
  }
};

}  // namespace

std::vector<BYTE> buildTemplate(const DialogSpec& spec) {
  Writer w;
  if (spec.extended) {
    // These two words tell a reader that the template is extended; a classic one starts with its
    // style instead.
    w.word(1);
    w.word(0xFFFF);
    w.dword(0);  // help id
    w.dword(0);  // extended style
    w.dword(spec.style);
  } else {
    w.dword(spec.style);
    w.dword(0);
  }
  w.word(static_cast<WORD>(spec.items.size()));
  w.word(static_cast<WORD>(spec.x));
  w.word(static_cast<WORD>(spec.y));
  w.word(static_cast<WORD>(spec.cx));
  w.word(static_cast<WORD>(spec.cy));
  w.word(0);  // no menu
  w.word(0);  // the dialog class
  w.string(spec.title);
  if (spec.style & DS_SETFONT) {
    w.word(spec.pointSize);
    if (spec.extended) {
      w.word(400);
      w.out.push_back(0);  // italic
      w.out.push_back(1);  // character set
    }
    w.string(spec.face);
  }
  for (const auto& item : spec.items) {
    // Items start on 4-byte boundaries: after 46 bytes, two zero bytes follow.
    w.align();
    if (spec.extended) {
      w.dword(0);
      w.dword(item.exStyle);
      w.dword(item.style | WS_CHILD | WS_VISIBLE);
    } else {
      w.dword(item.style | WS_CHILD | WS_VISIBLE);
      w.dword(item.exStyle);
    }
    w.word(static_cast<WORD>(item.x));
    w.word(static_cast<WORD>(item.y));
    w.word(static_cast<WORD>(item.cx));
    w.word(static_cast<WORD>(item.cy));
    if (spec.extended)
      w.dword(item.id);
    else
      w.word(static_cast<WORD>(item.id));
    w.ordinalOr(item.classOrdinal, item.className);
    w.ordinalOr(item.textOrdinal, item.text);
    w.word(0);  // no creation data
  }
  return w.out;
}

HWND showDialog(const DialogSpec& spec, DLGPROC proc) {
  // Held in a local so that the bytes stay valid throughout the creation call.
  auto bytes = buildTemplate(spec);
  HWND dialog = CreateDialogIndirectParamW(
      nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, proc, 0);
  if (dialog == nullptr) return nullptr;
  ShowWindow(dialog, SW_SHOW);
  settle();
  return dialog;
}

}  // namespace pallux::ui::testing
