// MENU, MENUEX and ACCELERATORS in their binary layouts.
//
// MENU:    header (version 0, header size 0, 16 bits each); then per item its flags (16; 0x10
//          pop-up, 0x80 last item of its level) and for a command its id (16), then its text
//          (UTF-16); a pop-up's items follow it. A separator is flags 0, id 0 and an empty text.
// MENUEX:  header (version 1, offset 4 to the items, help id 32); items on 4-byte boundaries:
//          type, state, id (32 bits each), flags (16: 0x01 pop-up, 0x80 last item), text
//          (UTF-16), padding to 4 bytes, and for a pop-up its help id (32) then its items.
// ACCELERATORS: entries of 8 bytes: flags (16: 0x01 virtual key, 0x02 no invert, 0x04 shift,
//          0x08 control, 0x10 alt, 0x80 last entry), key (16), command (16), padding (16).
#include "tools/rc/script.h"
#include "tools/rc/text.h"

namespace pallux::rc {
namespace {

constexpr std::uint16_t kMfPopup = 0x10;
constexpr std::uint16_t kMfEnd = 0x80;
constexpr std::uint32_t kMftSeparator = 0x800;
constexpr std::uint16_t kExPopup = 0x01;

struct MenuNode {
  bool popup = false;
  bool separator = false;
  std::u32string text;
  Location at;
  std::uint32_t id = 0;
  std::uint32_t flags = 0;  // MENU options, or MENUEX type
  std::uint32_t state = 0;  // MENUEX
  std::uint32_t helpId = 0;
  std::vector<MenuNode> children;
};

class MenuReader {
 public:
  MenuReader(ReadContext& ctx, bool extended) : ctx_(ctx), s_(ctx.script), ex_(extended) {}

  void run(const Key& name, const Location& at) {
    s_.skipMemoryOptions();
    std::uint16_t language = ctx_.language;
    if (s_.acceptKeyword("LANGUAGE")) language = s_.language();
    s_.expectBegin();
    MenuNode root;
    root.at = at;
    items(&root);
    std::vector<std::uint8_t> out;
    if (ex_) {
      putU16(&out, 1);
      putU16(&out, 4);
      putU32(&out, 0);
      writeEx(root.children, &out);
    } else {
      putU16(&out, 0);
      putU16(&out, 0);
      write(root.children, &out);
    }
    ctx_.set.add(Key::ofId(4), name, std::move(out), at, language,
                 static_cast<std::uint16_t>(ctx_.codePage));
  }

 private:
  void items(MenuNode* parent) {
    while (true) {
      Token t = s_.next();
      if (Script::isEnd(t)) break;
      if (t.kind == TokenKind::kEnd) throw CompileError(t.at, "menu without END");
      MenuNode node;
      node.at = t.at;
      if (isKeyword(t, "MENUITEM")) {
        if (s_.acceptKeyword("SEPARATOR")) {
          node.separator = true;
          if (ex_) node.flags = kMftSeparator;
        } else {
          node.text = s_.strings();
          if (ex_)
            exArguments(&node, false);
          else
            plainArguments(&node, true);
        }
      } else if (isKeyword(t, "POPUP")) {
        node.popup = true;
        node.text = s_.strings();
        if (ex_)
          exArguments(&node, true);
        else
          plainArguments(&node, false);
        s_.expectBegin();
        items(&node);
      } else {
        throw CompileError(t.at, "expected MENUITEM, POPUP or END in a menu, found " + describe(t));
      }
      parent->children.push_back(std::move(node));
    }
    if (parent->children.empty()) throw CompileError(parent->at, "a menu needs at least one item");
  }

  // MENU: MENUITEM "text", id [, options]; POPUP "text" [, options]. Options may be separated
  // by commas or blanks.
  void plainArguments(MenuNode* node, bool command) {
    if (command) {
      s_.expectComma("the item text");
      node->id = s_.itemId("menu id", false);
    }
    static const std::pair<const char*, std::uint16_t> kOptions[] = {
        {"GRAYED", 0x1},        {"INACTIVE", 0x2},   {"CHECKED", 0x8},
        {"MENUBARBREAK", 0x20}, {"MENUBREAK", 0x40}, {"HELP", 0x4000}};
    while (true) {
      bool comma = s_.peek().isPunct(",");
      if (comma) s_.next();
      const Token& t = s_.peek();
      bool found = false;
      for (const auto& [word, flag] : kOptions) {
        if (isKeyword(t, word)) {
          node->flags |= flag;
          found = true;
        }
      }
      if (!found) {
        if (comma) throw CompileError(t.at, "unknown menu option " + describe(t));
        return;
      }
      s_.next();
    }
  }

  // MENUEX: MENUITEM "text" [, id [, type [, state]]]; POPUP adds [, help id].
  void exArguments(MenuNode* node, bool popup) {
    if (!s_.peek().isPunct(",")) return;
    s_.next();
    node->id = s_.itemId("menu id", true);
    if (!s_.peek().isPunct(",")) return;
    s_.next();
    node->flags = s_.styleFlags(0);
    if (!s_.peek().isPunct(",")) return;
    s_.next();
    node->state = s_.styleFlags(0);
    if (!popup || !s_.peek().isPunct(",")) return;
    s_.next();
    node->helpId = s_.number("help id", 0xFFFFFFFFu);
  }

  void write(const std::vector<MenuNode>& nodes, std::vector<std::uint8_t>* out) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const MenuNode& n = nodes[i];
      std::uint32_t flags =
          n.flags | (n.popup ? kMfPopup : 0) | (i + 1 == nodes.size() ? kMfEnd : 0);
      putU16(out, flags);
      if (!n.popup) putU16(out, n.id);
      putText(out, n.text, ctx_.codePage, n.at);
      if (n.popup) write(n.children, out);
    }
  }

  void writeEx(const std::vector<MenuNode>& nodes, std::vector<std::uint8_t>* out) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const MenuNode& n = nodes[i];
      padTo(out, 4);
      putU32(out, n.flags);
      putU32(out, n.state);
      putU32(out, n.id);
      putU16(out, (n.popup ? kExPopup : 0) | (i + 1 == nodes.size() ? kMfEnd : 0));
      putText(out, n.text, ctx_.codePage, n.at);
      padTo(out, 4);
      if (n.popup) {
        putU32(out, n.helpId);
        writeEx(n.children, out);
      }
    }
  }

  ReadContext& ctx_;
  Script& s_;
  bool ex_;
};

constexpr std::uint16_t kFVirtKey = 0x01;
constexpr std::uint16_t kFNoInvert = 0x02;
constexpr std::uint16_t kFShift = 0x04;
constexpr std::uint16_t kFControl = 0x08;
constexpr std::uint16_t kFAlt = 0x10;
constexpr std::uint16_t kFLast = 0x80;

}  // namespace

void readMenu(ReadContext& ctx, const Key& name, const Location& at, bool extended) {
  MenuReader(ctx, extended).run(name, at);
}

// event, id [, ASCII | VIRTKEY] [, NOINVERT] [, ALT] [, SHIFT] [, CONTROL]; the event is "c",
// "^c" (a control character) or a key code.
void readAccelerators(ReadContext& ctx, const Key& name, const Location& at) {
  Script& s = ctx.script;
  s.skipMemoryOptions();
  s.expectBegin();
  struct Entry {
    std::uint16_t flags, key, id;
  };
  std::vector<Entry> entries;
  while (true) {
    Token t = s.peek();
    if (Script::isEnd(t)) {
      s.next();
      break;
    }
    if (t.kind == TokenKind::kEnd) throw CompileError(t.at, "ACCELERATORS without END");
    Entry e{0, 0, 0};
    bool control = false;
    bool text = t.kind == TokenKind::kString;
    if (text) {
      std::u32string key = s.strings();
      if (key.size() == 2 && key[0] == U'^') {
        char32_t c = key[1];
        if (c >= U'a' && c <= U'z') c -= 32;
        if (c < U'@' || c > U'_')
          throw CompileError(t.at, "\"^" + toUtf8(key.substr(1)) + "\" is not a control key");
        e.key = static_cast<std::uint16_t>(c - U'@');
        control = true;
      } else if (key.size() == 1 && key[0] <= 0xFFFF) {
        e.key = static_cast<std::uint16_t>(key[0]);
      } else {
        throw CompileError(t.at, "an accelerator key is one character or \"^\" and a letter");
      }
    } else {
      e.key = static_cast<std::uint16_t>(s.number("key code", 0xFFFF));
    }
    s.expectComma("the key");
    e.id = static_cast<std::uint16_t>(s.itemId("command", false));
    bool ascii = false;
    static const std::pair<const char*, std::uint16_t> kOptions[] = {
        {"VIRTKEY", kFVirtKey}, {"ASCII", 0},       {"NOINVERT", kFNoInvert},
        {"ALT", kFAlt},         {"SHIFT", kFShift}, {"CONTROL", kFControl}};
    // Options follow a comma, or a blank after another option.
    while (true) {
      bool comma = s.peek().isPunct(",");
      if (comma) s.next();
      const Token& option = s.peek();
      const std::pair<const char*, std::uint16_t>* found = nullptr;
      for (const auto& o : kOptions)
        if (isKeyword(option, o.first)) found = &o;
      if (found == nullptr) {
        if (comma) throw CompileError(option.at, "unknown accelerator option " + describe(option));
        break;
      }
      s.next();
      e.flags |= found->second;
      ascii = ascii || found->second == 0;
    }
    bool virt = (e.flags & kFVirtKey) != 0;
    if (virt && ascii) throw CompileError(t.at, "an accelerator is ASCII or VIRTKEY, not both");
    if (virt && control) throw CompileError(t.at, "\"^\" keys cannot be VIRTKEY accelerators");
    if (!virt && (e.flags & (kFShift | kFControl)))
      throw CompileError(t.at, "SHIFT and CONTROL need a VIRTKEY accelerator");
    // A letter names its key: virtual key codes of letters are the upper-case letters.
    if (virt && text && e.key >= 'a' && e.key <= 'z')
      e.key = static_cast<std::uint16_t>(e.key - 32);
    entries.push_back(e);
  }
  if (entries.empty()) throw CompileError(at, "an accelerator table needs at least one entry");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    putU16(&out, entries[i].flags | (i + 1 == entries.size() ? kFLast : 0));
    putU16(&out, entries[i].key);
    putU16(&out, entries[i].id);
    putU16(&out, 0);
  }
  ctx.set.add(Key::ofId(9), name, std::move(out), at, ctx.language);
}

}  // namespace pallux::rc
