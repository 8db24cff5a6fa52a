// Dialog, menu and accelerator templates, icons, cursors and bitmaps: the bytes the compiler
// writes, checked against layouts built field by field, and malformed statements.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/loader/resource_directory.h"
#include "tools/rc/tests/rc_fixture.h"

namespace {

using pallux::loader::ResourceKey;

// Little-endian layout builder for the expected bytes.
struct Bytes {
  std::vector<std::uint8_t> v;
  // Keeps the low 8 bits only, which lets u16 and u32 hand over shifted values without masking.
  // Returning the builder allows chains in field order.
  Bytes& u8(std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  // 0x1234 is written as 34 12; bits above the sixteenth are lost in u8.
  Bytes& u16(std::uint32_t x) { return u8(x).u8(x >> 8); }
  Bytes& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  // Characters are UTF-16 units without a length in front, closed by a zero. An empty text is
  // therefore one zero word, the same bytes as an absent menu or class.
  Bytes& text(std::u16string_view s) {
    for (char16_t c : s) u16(c);
    return u16(0);
  }
  // The word 0xFFFF in place of a text's first character says that a number follows; templates use
  // this for predefined control classes, icons and menus.
  Bytes& ordinal(std::uint16_t id) { return u16(0xFFFF).u16(id); }
  // The casts bring negative coordinates to their 16-bit form: -1 becomes 0xFFFF.
  Bytes& rect(int x, int y, int cx, int cy) {
    return u16(static_cast<std::uint16_t>(x))
        .u16(static_cast<std::uint16_t>(y))
        .u16(static_cast<std::uint16_t>(cx))
        .u16(static_cast<std::uint16_t>(cy));
  }
  // Pads relative to the start of v, so the builder must hold the whole template from its first
  // byte for the alignment to match.
  Bytes& align4() {
    while (v.size() % 4 != 0) v.push_back(0);
    return *this;
  }
};

std::vector<std::uint8_t> bytesOf(const pallux::loader::ResourceData& data) {
  return {data.bytes.begin(), data.bytes.end()};
}

class TemplatesTest : public pallux::rc::testing::RcFixture {};

TEST_F(TemplatesTest, DialogTemplateWithEveryDefaultStyle) {
  // The controls are picked to cover a negative id, an ordinal as text, a class given by name, an
  // extended style, a missing size and NOT on both a default style and WS_VISIBLE.
  auto dir = compileOk(
      "#define IDC_NAME 173\n"
      "100 DIALOG DISCARDABLE 10, 20, 200, 100\n"
      "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
      "CAPTION \"Modifier police\"\n"
      "FONT 8, \"MS Sans Serif\"\n"
      "BEGIN\n"
      "  LTEXT \"Nom:\", IDC_STATIC, 5, 6, 30, 8\n"
      "  EDITTEXT IDC_NAME, 40, 5, 100, 12, ES_AUTOHSCROLL\n"
      "  DEFPUSHBUTTON \"OK\", IDOK, 150, 5, 40, 14\n"
      "  PUSHBUTTON \"Annuler\", IDCANCEL, 150, 22, 40, 14, NOT WS_TABSTOP\n"
      "  CONTROL \"\", 1018, \"Button\", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 30, 50, 10, "
      "WS_EX_CLIENTEDGE\n"
      "  ICON 128, 1086, 5, 50\n"
      "  CONTROL 130, 1087, \"msctls_trackbar32\", TBS_AUTOTICKS | NOT WS_VISIBLE, -1, 0, 9, 9\n"
      "END\n");
  ASSERT_TRUE(dir);
  auto dialog = dir->find(ResourceKey::fromId(5), ResourceKey::fromId(100));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->codePage, 1252);
  Bytes b;
  // WS_POPUP, WS_CAPTION, WS_SYSMENU and DS_MODALFRAME make 0x80C80080; the FONT statement adds
  // DS_SETFONT (0x40), which tells the reader that font fields follow. After the item count and
  // the rectangle come two zero words: no menu and the default class.
  b.u32(0x80C800C0).u32(0).u16(7).rect(10, 20, 200, 100).u16(0).u16(0);
  b.text(u"Modifier police").u16(8).text(u"MS Sans Serif");
  // Every item starts on a 4-byte boundary, so padding goes before an item and none follows the
  // last. In a plain DIALOG the style comes before the extended style.
  auto item = [&](std::uint32_t style, std::uint32_t ex) { b.align4().u32(style).u32(ex); };
  item(0x50020000, 0);
  // The first 0xFFFF is the id, IDC_STATIC (-1) cut to 16 bits, and not an ordinal mark. The next
  // one is the mark, for class 0x82 (static). The closing zero says there is no creation data.
  b.rect(5, 6, 30, 8).u16(0xFFFF).ordinal(0x82).text(u"Nom:").u16(0);
  // WS_CHILD and WS_VISIBLE (0x50000000), WS_BORDER (0x800000) and WS_TABSTOP (0x10000) come from
  // EDITTEXT itself; the script adds ES_AUTOHSCROLL (0x80).
  item(0x50810080, 0);
  b.rect(40, 5, 100, 12).u16(173).ordinal(0x81).text(u"").u16(0);
  item(0x50010001, 0);
  b.rect(150, 5, 40, 14).u16(1).ordinal(0x80).text(u"OK").u16(0);
  // PUSHBUTTON starts with WS_TABSTOP, 0x50010000, and NOT takes it away.
  item(0x50000000, 0);
  b.rect(150, 22, 40, 14).u16(2).ordinal(0x80).text(u"Annuler").u16(0);
  item(0x50010003, 0x200);
  b.rect(5, 30, 50, 10).u16(1018).ordinal(0x80).text(u"").u16(0);
  item(0x50000003, 0);
  // An ICON without a size gets 0 by 0, and its text field is the ordinal of the icon resource
  // instead of a string.
  b.rect(5, 50, 0, 0).u16(1086).ordinal(0x82).ordinal(128).u16(0);
  // CONTROL starts from WS_CHILD and WS_VISIBLE; NOT WS_VISIBLE removes 0x10000000 and leaves
  // 0x40000000, to which TBS_AUTOTICKS adds 1.
  item(0x40000001, 0);
  // The trackbar has no predefined class number, so its class is written as a name, unlike
  // "Button" above, which became 0x80.
  b.rect(-1, 0, 9, 9).u16(1087).text(u"msctls_trackbar32").ordinal(130).u16(0);
  EXPECT_EQ(bytesOf(*dialog), b.v);
}

// Each control statement alone in a dialog: the whole template, so its style word is checked
// where it lies. A statement's own style is always there unless NOT clears it; COMBOBOX takes
// CBS_SIMPLE | WS_TABSTOP only when the script gives no style.
TEST_F(TemplatesTest, ControlStatementStyles) {
  struct Case {
    const char* statement;
    std::uint16_t atom;
    std::u16string_view text;  // empty: no text; u"#128": ordinal 128
    std::uint32_t style;
  };
  // Styles add up from documented bits. The long COMBOBOX case is 0x50000000 for a visible child,
  // 0x200000 for WS_VSCROLL, 0x10000 for WS_TABSTOP, then 0x200, 0x40, 0x10 and 2 for the CBS
  // flags: 0x50210252. The row with CBS_DROPDOWN alone lacks 0x10000, as a given style replaces
  // the COMBOBOX default.
  const Case cases[] = {
      {"COMBOBOX 7, 1, 2, 30, 12", 0x85, u"", 0x50010001},
      {"COMBOBOX 7, 1, 2, 30, 12, CBS_SIMPLE", 0x85, u"", 0x50000001},
      {"COMBOBOX 7, 1, 2, 30, 12, CBS_DROPDOWN", 0x85, u"", 0x50000002},
      {"COMBOBOX 7, 1, 2, 30, 12, CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | "
       "CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP",
       0x85, u"", 0x50210252},
      {"COMBOBOX 7, 1, 2, 30, 12, CBS_DROPDOWNLIST | NOT WS_VISIBLE", 0x85, u"", 0x40000003},
      {"COMBOBOX 7, 1, 2, 30, 12, CBS_DROPDOWNLIST | CBS_SORT, WS_EX_CLIENTEDGE", 0x85, u"",
       0x50000103},
      {"LISTBOX 7, 1, 2, 30, 12", 0x83, u"", 0x50800001},
      {"LISTBOX 7, 1, 2, 30, 12, LBS_SORT | WS_VSCROLL", 0x83, u"", 0x50A00003},
      {"LISTBOX 7, 1, 2, 30, 12, NOT LBS_NOTIFY | NOT WS_BORDER", 0x83, u"", 0x50000000},
      {"EDITTEXT 7, 1, 2, 30, 12", 0x81, u"", 0x50810000},
      {"EDITTEXT 7, 1, 2, 30, 12, ES_AUTOHSCROLL | NOT WS_BORDER", 0x81, u"", 0x50010080},
      {"SCROLLBAR 7, 1, 2, 30, 12, SBS_VERT", 0x84, u"", 0x50000001},
      {"LTEXT \"a\", 7, 1, 2, 30, 12", 0x82, u"a", 0x50020000},
      {"LTEXT \"a\", 7, 1, 2, 30, 12, NOT WS_GROUP", 0x82, u"a", 0x50000000},
      {"RTEXT \"a\", 7, 1, 2, 30, 12", 0x82, u"a", 0x50020002},
      {"CTEXT \"a\", 7, 1, 2, 30, 12, SS_NOPREFIX", 0x82, u"a", 0x50020081},
      {"PUSHBUTTON \"a\", 7, 1, 2, 30, 12", 0x80, u"a", 0x50010000},
      {"DEFPUSHBUTTON \"a\", 7, 1, 2, 30, 12, WS_GROUP", 0x80, u"a", 0x50030001},
      {"AUTOCHECKBOX \"a\", 7, 1, 2, 30, 12, NOT WS_TABSTOP", 0x80, u"a", 0x50000003},
      {"AUTORADIOBUTTON \"a\", 7, 1, 2, 30, 12", 0x80, u"a", 0x50010009},
      {"GROUPBOX \"a\", 7, 1, 2, 30, 12", 0x80, u"a", 0x50000007},
      {"ICON 128, 7, 1, 2, 30, 12", 0x82, u"#128", 0x50000003},
      {"ICON 128, 7, 1, 2, 30, 12, SS_CENTERIMAGE", 0x82, u"#128", 0x50000203},
      {"CONTROL \"a\", 7, \"ComboBox\", CBS_DROPDOWN | WS_TABSTOP, 1, 2, 30, 12", 0x85, u"a",
       0x50010002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto dir = compileOk(std::string("1 DIALOG 0, 0, 100, 100\n{\n  ") + c.statement + "\n}\n");
    ASSERT_TRUE(dir);
    auto dialog = dir->find(ResourceKey::fromId(5), ResourceKey::fromId(1));
    ASSERT_TRUE(dialog);
    // WS_EX_CLIENTEDGE is the only extended style in the table, so finding its name in the
    // statement is enough to expect 0x200.
    const bool extended = std::string(c.statement).find("WS_EX_CLIENTEDGE") != std::string::npos;
    Bytes b;
    // Without a STYLE statement the dialog gets WS_POPUP, WS_BORDER and WS_SYSMENU. There is no
    // FONT either, so DS_SETFONT is off and nothing follows the three zero words for menu, class
    // and caption.
    b.u32(0x80880000).u32(0).u16(1).rect(0, 0, 100, 100).u16(0).u16(0).u16(0);
    b.align4().u32(c.style).u32(extended ? 0x200 : 0).rect(1, 2, 30, 12).u16(7).ordinal(c.atom);
    if (c.text == u"#128")
      b.ordinal(128);
    else
      b.text(c.text);
    b.u16(0);
    EXPECT_EQ(bytesOf(*dialog), b.v);
  }
}

TEST_F(TemplatesTest, ExtendedDialogInCodePage932) {
  auto dir = compileOk(
      "#pragma code_page(932)\n"
      "102 DIALOGEX 0, 0, 300, 200, 55\n"
      "STYLE DS_SETFONT | WS_POPUP | WS_CAPTION\n"
      "EXSTYLE WS_EX_CONTEXTHELP\n"
      "CAPTION \"キンデロ\"\n"
      "MENU 129\n"
      "CLASS \"MyClass\"\n"
      "FONT 9, \"ＭＳ ゴシック\", 400, 1, 0x80\n"
      "{\n"
      "  GROUPBOX \"位置調整\", -1, 5, 5, 100, 50\n"
      "  AUTORADIOBUTTON \"A4タブ\", 1001, 10, 15, 40, 10, WS_GROUP, 0, 77\n"
      "  COMBOBOX 1012, 10, 30, 80, 60, CBS_DROPDOWNLIST | WS_VSCROLL\n"
      "}\n"
      "103 DIALOGEX 1, 2, 3, 4 MENU IDR_MAIN FONT 8, \"Tahoma\" { }\n");
  ASSERT_TRUE(dir);
  auto dialog = dir->find(ResourceKey::fromId(5), ResourceKey::fromId(102));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->codePage, 932);
  Bytes b;
  // The extended layout opens with version 1 and the mark 0xFFFF, then the help id (the fifth
  // number after DIALOGEX), and puts the extended style before the style, the reverse of a plain
  // DIALOG.
  b.u16(1).u16(0xFFFF).u32(55).u32(0x400).u32(0x80C00040).u16(3).rect(0, 0, 300, 200);
  b.ordinal(129).text(u"MyClass").text(u"キンデロ");
  // Weight is a word, while italic and the character set are single bytes between it and the face
  // name.
  b.u16(9).u16(400).u8(1).u8(0x80).text(u"ＭＳ ゴシック");
  // Items carry a help id first and a 32-bit control id last, so -1 stays 0xFFFFFFFF here instead
  // of being cut to 0xFFFF.
  b.align4().u32(0).u32(0).u32(0x50000007).rect(5, 5, 100, 50).u32(0xFFFFFFFF);
  b.ordinal(0x80).text(u"位置調整").u16(0);
  // The last argument, 77, is the help id and moves to the front. WS_GROUP adds 0x20000 to the
  // button's own 0x50010009.
  b.align4().u32(77).u32(0).u32(0x50030009).rect(10, 15, 40, 10).u32(1001);
  b.ordinal(0x80).text(u"A4タブ").u16(0);
  // With a style given, the COMBOBOX default WS_TABSTOP is not added: 0x50000000, WS_VSCROLL
  // (0x200000) and CBS_DROPDOWNLIST (3).
  b.align4().u32(0).u32(0).u32(0x50200003).rect(10, 30, 80, 60).u32(1012);
  b.ordinal(0x85).text(u"").u16(0);
  EXPECT_EQ(bytesOf(*dialog), b.v);

  // Defaults: WS_POPUP | WS_BORDER | WS_SYSMENU, a named menu, weight 0 and DEFAULT_CHARSET.
  auto small = dir->find(ResourceKey::fromId(5), ResourceKey::fromId(103));
  ASSERT_TRUE(small);
  Bytes e;
  e.u16(1).u16(0xFFFF).u32(0).u32(0).u32(0x80880040).u16(0).rect(1, 2, 3, 4);
  e.text(u"IDR_MAIN").u16(0).text(u"").u16(8).u16(0).u8(0).u8(1).text(u"Tahoma");
  EXPECT_EQ(bytesOf(*small), e.v);
}

TEST_F(TemplatesTest, MenusInBothLayouts) {
  // The switch back to code page 1252 between the menus matters: the accented letter of the second
  // menu does not fit code page 932.
  auto dir = compileOk(
      "#pragma code_page(932)\n"
      "129 MENU\n"
      "BEGIN\n"
      "  POPUP \"ファイル(&F)\"\n"
      "  BEGIN\n"
      "    MENUITEM \"新規作成(&N)\\tCtrl+N\", 57600\n"
      "    MENUITEM SEPARATOR\n"
      "    MENUITEM \"終了(&x)\", 57665, GRAYED CHECKED, MENUBREAK\n"
      "  END\n"
      "  POPUP \"ヘルプ(&H)\", HELP\n"
      "  BEGIN\n"
      "    MENUITEM \"バージョン(&A)\", 57664, INACTIVE, MENUBARBREAK\n"
      "  END\n"
      "END\n"
      "CODEPAGE 1252\n"
      "130 MENUEX\n"
      "BEGIN\n"
      "  POPUP \"Outils\", 200, MFT_STRING, MFS_ENABLED, 7\n"
      "  BEGIN\n"
      "    MENUITEM \"Réglages\", 201, MFT_RADIOCHECK, MFS_CHECKED | MFS_DEFAULT\n"
      "    MENUITEM SEPARATOR\n"
      "    MENUITEM \"Fin\"\n"
      "  END\n"
      "END\n");
  ASSERT_TRUE(dir);
  auto menu = dir->find(ResourceKey::fromId(4), ResourceKey::fromId(129));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->codePage, 932);
  Bytes b;
  b.u16(0).u16(0);
  // A pop-up (0x10) has no id word; its items follow directly after its text.
  b.u16(0x10).text(u"ファイル(&F)");
  b.u16(0).u16(57600).text(u"新規作成(&N)\tCtrl+N");
  // In this layout a separator is an item whose flags, id and text are all zero.
  b.u16(0).u16(0).text(u"");
  // 0x80 marks the last item of its level, here within the pop-up; the others are GRAYED, CHECKED
  // and MENUBREAK. The options may be parted by a comma or just a space.
  b.u16(0x80 | 0x1 | 0x8 | 0x40).u16(57665).text(u"終了(&x)");
  // As the last entry of the top level, the pop-up itself carries 0x80, and its only item carries
  // it again for the inner level.
  b.u16(0x80 | 0x10 | 0x4000).text(u"ヘルプ(&H)");
  b.u16(0x80 | 0x2 | 0x20).u16(57664).text(u"バージョン(&A)");
  EXPECT_EQ(bytesOf(*menu), b.v);

  auto ex = dir->find(ResourceKey::fromId(4), ResourceKey::fromId(130));
  ASSERT_TRUE(ex);
  Bytes e;
  // Version 1, then the offset of the first item counted from the end of this field: 4 bytes, the
  // menu's help id.
  e.u16(1).u16(4).u32(0);
  // Fields are type, state, id and flags, where 1 means a pop-up and 0x80 the last of its level. A
  // pop-up's help id (7) comes after the padded text.
  e.u32(0).u32(0).u32(200).u16(0x81).text(u"Outils").align4().u32(7);
  e.u32(0x200).u32(0x1008).u32(201).u16(0).text(u"Réglages").align4();
  // Here a separator is told by its type, 0x800, and not by empty fields.
  e.u32(0x800).u32(0).u32(0).u16(0).text(u"").align4();
  // MENUEX allows an item without an id, which becomes 0; in a plain MENU this is an error.
  e.u32(0).u32(0).u32(0).u16(0x80).text(u"Fin").align4();
  EXPECT_EQ(bytesOf(*ex), e.v);
}

TEST_F(TemplatesTest, AcceleratorTable) {
  auto dir = compileOk(
      "138 ACCELERATORS\n"
      "BEGIN\n"
      "  \"N\", 57600, VIRTKEY, CONTROL, NOINVERT\n"
      "  \"i\", 32769, VIRTKEY, CONTROL\n"
      "  VK_INSERT, 32769, VIRTKEY, ALT\n"
      "  VK_F1, 57666, VIRTKEY\n"
      "  VK_DELETE, 32770, VIRTKEY, SHIFT, CONTROL, ALT\n"
      "  \"^C\", 3000\n"
      "  \"a\", 3001, ASCII, ALT\n"
      "  65, -1\n"
      "END\n");
  ASSERT_TRUE(dir);
  auto table = dir->find(ResourceKey::fromId(9), ResourceKey::fromId(138));
  ASSERT_TRUE(table);
  Bytes b;
  // An entry is flags, key, command and a zero word for padding. The flags are VIRTKEY 1, NOINVERT
  // 2, SHIFT 4, CONTROL 8 and ALT 0x10, so this one is 1 + 2 + 8 = 0x0B.
  b.u16(0x0B).u16('N').u16(57600).u16(0);
  // Virtual-key codes of letters equal their upper-case ASCII codes, so "i" has to become 'I'.
  b.u16(0x09).u16('I').u16(32769).u16(0);
  b.u16(0x11).u16(0x2D).u16(32769).u16(0);
  b.u16(0x01).u16(0x70).u16(57666).u16(0);
  b.u16(0x1D).u16(0x2E).u16(32770).u16(0);
  // "^C" is the control character 3, that is 'C' (67) minus 64, and needs no CONTROL flag.
  b.u16(0x00).u16(3).u16(3000).u16(0);
  // An ASCII key keeps its case, unlike a VIRTKEY letter.
  b.u16(0x10).u16('a').u16(3001).u16(0);
  // The last entry is marked with 0x80, as the table has no count. The command -1 is cut to
  // 0xFFFF.
  b.u16(0x80).u16(65).u16(0xFFFF).u16(0);
  EXPECT_EQ(bytesOf(*table), b.v);
}

// A 32-bit image of an icon file: header, colours, AND mask.
std::string dibImage(int size, std::uint32_t argb) {
  Bytes b;
  // The header gives twice the height because it counts the colour rows and the mask rows
  // together, as icon images do.
  b.u32(40).u32(size).u32(size * 2).u16(1).u16(32).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  for (int i = 0; i < size * size; ++i) b.u32(argb);
  // Mask rows have one bit per pixel, rounded up to 4 bytes: both 16 and 32 pixels give 4. A
  // 16-pixel image thus has 40 + 1024 + 64 = 1128 bytes.
  int maskStride = ((size + 31) / 32) * 4;
  for (int i = 0; i < size * maskStride; ++i) b.u8(0);
  return std::string(b.v.begin(), b.v.end());
}

// An .ico / .cur file with the images given (hot spots for cursors in the planes/bits slots).
std::string iconFile(bool cursor, const std::vector<std::pair<int, std::string>>& images) {
  Bytes b;
  b.u16(0).u16(cursor ? 2 : 1).u16(static_cast<std::uint32_t>(images.size()));
  // Image data starts after the 6-byte header and all the 16-byte entries; with two images the
  // first lies at 38.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, data] : images) {
    b.u8(size).u8(size).u8(0).u8(0);
    if (cursor)
      b.u16(3).u16(4);
    else
      b.u16(0).u16(0);  // left 0, as many icon files do
    b.u32(static_cast<std::uint32_t>(data.size())).u32(offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  std::string out(b.v.begin(), b.v.end());
  // The data must follow in the order of the entries, since the offsets were added up in that
  // order.
  for (const auto& image : images) out += image.second;
  return out;
}

std::string pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST_F(TemplatesTest, IconCursorGroupsAndBitmaps) {
  std::string small = dibImage(16, 0xFF112233);
  std::string big = dibImage(32, 0x80445566);
  write("app.ico", iconFile(false, {{16, small}, {32, big}}));
  write("drag.cur", iconFile(true, {{16, small}}));
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  // One differing corner pixel shows both whether rows are turned upside down and whether the
  // colour channels are swapped.
  picture.setPixel(0, 0, qRgb(200, 100, 50));
  write("pic.png", pngOf(picture));
  QImage logo(48, 40, QImage::Format_ARGB32);
  logo.fill(qRgba(1, 2, 3, 4));
  std::string logoPng = pngOf(logo);
  write("logo.png", logoPng);
  // A BMP file header is 14 bytes, here "BM" and 12 zeros. The 40 bytes after it are filler that
  // must come through unchanged.
  write("old.bmp", "BM" + std::string(12, '\0') + std::string(40, '\x07'));
  // The order of the statements matters: image ids are handed out as the files are read, so
  // app.ico takes icons 1 and 2 and the logo takes 3.
  auto dir = compileOk(
      "128 ICON \"app.ico\"\n"
      "APPLOGO ICON \"logo.png\"\n"
      "5 CURSOR \"drag.cur\"\n"
      "130 BITMAP \"pic.png\"\n"
      "131 BITMAP \"old.bmp\"\n");
  ASSERT_TRUE(dir);

  auto group = dir->find(ResourceKey::fromId(14), ResourceKey::fromId(128));
  ASSERT_TRUE(group);
  Bytes g;
  g.u16(0).u16(1).u16(2);
  // The file leaves planes and bit count at 0, so 1 and 32 have to come from the image itself. The
  // entry ends with the 16-bit id of the image resource, where the file had a 32-bit offset.
  g.u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(static_cast<std::uint32_t>(small.size())).u16(1);
  g.u8(32).u8(32).u8(0).u8(0).u16(1).u16(32).u32(static_cast<std::uint32_t>(big.size())).u16(2);
  EXPECT_EQ(bytesOf(*group), g.v);
  auto image2 = dir->find(ResourceKey::fromId(3), ResourceKey::fromId(2));
  ASSERT_TRUE(image2);
  EXPECT_EQ(std::string(image2->bytes.begin(), image2->bytes.end()), big);

  auto logoGroup = dir->find(ResourceKey::fromId(14), *ResourceKey::fromArgument("applogo"));
  ASSERT_TRUE(logoGroup);
  Bytes lg;
  // A PNG icon gets a group with one entry, sized from the picture, and its file is stored as it
  // is, without conversion.
  lg.u16(0).u16(1).u16(1).u8(48).u8(40).u8(0).u8(0).u16(1).u16(32);
  lg.u32(static_cast<std::uint32_t>(logoPng.size())).u16(3);
  EXPECT_EQ(bytesOf(*logoGroup), lg.v);
  auto logoImage = dir->find(ResourceKey::fromId(3), ResourceKey::fromId(3));
  ASSERT_TRUE(logoImage);
  EXPECT_EQ(std::string(logoImage->bytes.begin(), logoImage->bytes.end()), logoPng);

  auto cursorGroup = dir->find(ResourceKey::fromId(12), ResourceKey::fromId(5));
  ASSERT_TRUE(cursorGroup);
  Bytes c;
  // A cursor entry has width and height as words, and the height is the doubled one from the image
  // header: 32 for 16 pixels. Cursor images are numbered apart from icons, so the id starts at 1
  // again.
  c.u16(0).u16(2).u16(1).u16(16).u16(32).u16(1).u16(32);
  // The hot spot moves from the file's entry to the front of the image data, which makes it 4
  // bytes longer.
  c.u32(static_cast<std::uint32_t>(small.size() + 4)).u16(1);
  EXPECT_EQ(bytesOf(*cursorGroup), c.v);
  auto cursorImage = dir->find(ResourceKey::fromId(1), ResourceKey::fromId(1));
  ASSERT_TRUE(cursorImage);
  EXPECT_EQ(std::string(cursorImage->bytes.begin(), cursorImage->bytes.end()),
            std::string("\x03\x00\x04\x00", 4) + small);

  // The PNG became a 24-bit bottom-up bitmap with rows padded to 4 bytes.
  auto bitmap = dir->find(ResourceKey::fromId(2), ResourceKey::fromId(130));
  ASSERT_TRUE(bitmap);
  Bytes bm;
  // A row of three pixels takes 9 bytes, padded to 12, so the two rows make an image size of 24.
  bm.u32(40).u32(3).u32(2).u16(1).u16(24).u32(0).u32(24).u32(0).u32(0).u32(0).u32(0);
  // The bottom row comes first, and each pixel is stored as blue, green, red: qRgb(10, 20, 30)
  // becomes 30, 20, 10.
  for (int i = 0; i < 3; ++i) bm.u8(30).u8(20).u8(10);
  bm.u8(0).u8(0).u8(0);
  // The differing pixel at (0, 0) belongs to the top row, which is stored last.
  bm.u8(50).u8(100).u8(200);
  for (int i = 0; i < 2; ++i) bm.u8(30).u8(20).u8(10);
  bm.u8(0).u8(0).u8(0);
  EXPECT_EQ(bytesOf(*bitmap), bm.v);
  auto old = dir->find(ResourceKey::fromId(2), ResourceKey::fromId(131));
  ASSERT_TRUE(old);
  EXPECT_EQ(std::string(old->bytes.begin(), old->bytes.end()), std::string(40, '\x07'));
}

TEST_F(TemplatesTest, MalformedStatementsNameFileAndLine) {
  write("bad.ico", "not an icon");
  // A valid icon header with type 1 and a count of 0; the explicit length is needed because the
  // data starts with zero bytes.
  write("empty.ico", std::string("\0\0\1\0\0\0", 6));
  // The header and the single entry take 22 bytes, so the cut at 40 leaves 18 of the 1128 bytes
  // the entry promises.
  write("short.ico", iconFile(false, {{16, dibImage(16, 0)}}).substr(0, 40));
  struct Case {
    const char* what;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"unknown control", "1 DIALOG 0, 0, 9, 9\nBEGIN\n FOO \"x\", 1, 0, 0, 1, 1\nEND",
       "3: unknown control statement 'FOO'"},
      {"dialog without END", "1 DIALOG 0, 0, 9, 9\nBEGIN\n LTEXT \"x\", 1, 0, 0, 1, 1\n",
       "4: dialog without END"},
      {"missing comma", "1 DIALOG 0, 0, 9, 9\nBEGIN\n LTEXT \"x\" 1, 0, 0, 1, 1\nEND",
       "3: expected ',' after the control text, found number 1"},
      {"coordinate out of range", "1 DIALOG 0, 0, 40000, 9 BEGIN END",
       "1: width 40000 is out of range"},
      {"unknown dialog statement", "1 DIALOG 0, 0, 9, 9\nSTILE 0\nBEGIN END",
       "2: unknown dialog statement 'STILE'"},
      {"font weight in DIALOG", "1 DIALOG 0, 0, 9, 9\nFONT 8, \"A\", 700\nBEGIN END",
       "2: font weight, italic and character set need DIALOGEX"},
      {"help id in DIALOG", "1 DIALOG 0,0,9,9\nBEGIN\n EDITTEXT 5, 0, 0, 1, 1, 0, 0, 9\nEND",
       "3: control help ids need DIALOGEX"},
      {"16-bit control id", "1 DIALOG 0,0,9,9\nBEGIN\n EDITTEXT 70000, 0, 0, 1, 1\nEND",
       "3: control id 70000 does not fit in 16 bits"},
      {"caption outside the code page",
       "#pragma code_page(932)\n1 DIALOG 0,0,9,9\n"
       "CAPTION \"Modifier la télécopie\"\nBEGIN END",
       "3: text \"Modifier la télécopie\" has characters that code page 932 cannot hold"},
      {"unknown menu option", "1 MENU\nBEGIN\n MENUITEM \"a\", 1, GREYED\nEND",
       "3: unknown menu option 'GREYED'"},
      {"empty pop-up", "1 MENU\nBEGIN\n POPUP \"a\"\n BEGIN\n END\nEND",
       "3: a menu needs at least one item"},
      {"menu item without id", "1 MENU\nBEGIN\n MENUITEM \"a\"\nEND",
       "4: expected ',' after the item text, found 'END'"},
      {"menu without END", "1 MENU\nBEGIN\n MENUITEM \"a\", 1\n", "4: menu without END"},
      {"not a menu statement", "1 MENUEX\nBEGIN\n ITEM \"a\"\nEND",
       "3: expected MENUITEM, POPUP or END in a menu, found 'ITEM'"},
      {"control key of a digit", "1 ACCELERATORS\nBEGIN\n \"^1\", 5\nEND",
       "3: \"^1\" is not a control key"},
      {"SHIFT on an ASCII key", "1 ACCELERATORS\nBEGIN\n \"a\", 5, SHIFT\nEND",
       "3: SHIFT and CONTROL need a VIRTKEY accelerator"},
      {"ASCII and VIRTKEY", "1 ACCELERATORS { \"a\", 5, ASCII, VIRTKEY }",
       "1: an accelerator is ASCII or VIRTKEY, not both"},
      {"two-letter key", "1 ACCELERATORS { \"ab\", 5 }",
       "1: an accelerator key is one character or \"^\" and a letter"},
      {"unknown accelerator option", "1 ACCELERATORS { \"a\", 5, CTRL }",
       "1: unknown accelerator option 'CTRL'"},
      {"empty accelerator table", "\n1 ACCELERATORS { }", "2: an accelerator table needs"},
      {"not an icon file", "1 ICON \"bad.ico\"", "1: \"bad.ico\" is not an icon file: bad header"},
      {"icon file without images", "1 ICON \"empty.ico\"",
       "1: \"empty.ico\" is not an icon file: no images"},
      {"truncated icon file", "1 ICON \"short.ico\"",
       "1: \"short.ico\" is not an icon file: image 1 runs past the end"},
      {"icon file as a cursor", "1 CURSOR \"bad.ico\"",
       "1: \"bad.ico\" is not a cursor file: bad header"},
      {"not a bitmap", "1 BITMAP \"bad.ico\"", "1: \"bad.ico\" is not a bitmap file (BMP or PNG)"},
  };
  // Only the beginning is compared, so an expected text may stop early. A script that compiles by
  // mistake yields "<compiled>", which matches no case.
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(c.text).substr(0, std::string(c.error).size()), c.error) << c.what;
}

}  // namespace
