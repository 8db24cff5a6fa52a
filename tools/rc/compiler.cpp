// The .rc grammar. Top level: STRINGTABLE, CODEPAGE n, LANGUAGE lang, sub and resource
// statements "<name-or-id> <type> ...", where the type is a keyword with its own reader (the
// table below: VERSIONINFO, RCDATA, BITMAP, DIALOG, DIALOGEX, MENU, MENUEX, ACCELERATORS, ICON,
// CURSOR) or a numbered / named custom type whose data comes from a file or an inline
// BEGIN ... END list.
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "platform/loader/resource_format.h"
#include "tools/rc/lexer.h"
#include "tools/rc/rc_compiler.h"
#include "tools/rc/resource_set.h"
#include "tools/rc/script.h"
#include "tools/rc/text.h"

namespace pallux::rc {
namespace {

namespace stdfs = std::filesystem;
namespace f = pallux::loader::format;

constexpr unsigned kDefaultCodePage = 1252;

struct StringDef {
  std::u32string text;
  unsigned codePage;
  Location at;
};

class Compiler {
 public:
  Compiler(std::vector<stdfs::path> includeDirs, std::vector<stdfs::path>* deps)
      : lex_(std::move(includeDirs), deps), script_(lex_, deps) {
    // Constants of version resources and languages, as the usual headers give them.
    static const std::pair<const char*, std::int64_t> kPredefined[] = {
        {"VS_VERSION_INFO", 1},
        {"VS_FFI_FILEFLAGSMASK", 0x3F},
        {"VS_FF_DEBUG", 1},
        {"VS_FF_PRERELEASE", 2},
        {"VS_FF_PATCHED", 4},
        {"VS_FF_PRIVATEBUILD", 8},
        {"VS_FF_SPECIALBUILD", 0x20},
        {"VOS_UNKNOWN", 0},
        {"VOS__WINDOWS32", 4},
        {"VOS_NT", 0x40000},
        {"VOS_NT_WINDOWS32", 0x40004},
        {"VFT_UNKNOWN", 0},
        {"VFT_APP", 1},
        {"VFT_DLL", 2},
        {"VFT_DRV", 3},
        {"VFT2_UNKNOWN", 0},
        {"VFT2_DRV_PRINTER", 1},
        {"LANG_NEUTRAL", 0},
        {"LANG_ENGLISH", 0x09},
        {"LANG_FRENCH", 0x0C},
        {"LANG_JAPANESE", 0x11},
        {"SUBLANG_NEUTRAL", 0},
        {"SUBLANG_DEFAULT", 1},
        {"SUBLANG_ENGLISH_US", 1},
        {"SUBLANG_FRENCH", 1},
    };
    for (const auto& [name, value] : kPredefined) lex_.define(name, value);
    types_["VERSIONINFO"] = [this](const Key& name, const Token& at) { versionInfo(name, at); };
    types_["RCDATA"] = [this](const Key& name, const Token& at) {
      genericResource(Key::ofId(10), name, at);
    };
    definePlatformConstants(lex_);
    auto reader = [this](auto read) {
      return [this, read](const Key& name, const Token& at) {
        ReadContext ctx{script_, set_, codePage_, language_};
        read(ctx, name, at.at);
      };
    };
    types_["BITMAP"] = reader(readBitmap);
    types_["DIALOG"] = reader(
        [](ReadContext& c, const Key& n, const Location& at) { readDialog(c, n, at, false); });
    types_["DIALOGEX"] = reader(
        [](ReadContext& c, const Key& n, const Location& at) { readDialog(c, n, at, true); });
    types_["MENU"] =
        reader([](ReadContext& c, const Key& n, const Location& at) { readMenu(c, n, at, false); });
    types_["MENUEX"] =
        reader([](ReadContext& c, const Key& n, const Location& at) { readMenu(c, n, at, true); });
    types_["ACCELERATORS"] = reader(readAccelerators);
    types_["ICON"] = reader(
        [](ReadContext& c, const Key& n, const Location& at) { readIconGroup(c, n, at, false); });
    types_["CURSOR"] = reader(
        [](ReadContext& c, const Key& n, const Location& at) { readIconGroup(c, n, at, true); });
  }

  std::vector<std::uint8_t> run(const stdfs::path& file) {
    lex_.open(file);
    while (lex_.peek().kind != TokenKind::kEnd) statement();
    finishStrings();
    return set_.blob();
  }

 private:
  // --- statements ----------------------------------------------------------------------------

  void statement() {
    Token t = lex_.peek();
    if (t.kind == TokenKind::kCodePage) {
      lex_.next();
      setCodePage(t.number, t.at);
      return;
    }
    if (isKeyword(t, "STRINGTABLE")) {
      lex_.next();
      stringTable();
      return;
    }
    if (isKeyword(t, "CODEPAGE")) {
      lex_.next();
      Location at = lex_.peek().at;
      setCodePage(script_.number("code page", 0xFFFF), at);
      return;
    }
    if (isKeyword(t, "LANGUAGE")) {
      lex_.next();
      language_ = script_.language();
      return;
    }
    if (t.kind == TokenKind::kPunct && !t.isPunct("(") && !t.isPunct("-") && !t.isPunct("~"))
      throw CompileError(t.at, "unexpected " + describe(t) + " at the start of a statement");
    Key name = script_.nameOrId("resource");
    Token type = lex_.peek();
    if (type.kind == TokenKind::kEnd)
      throw CompileError(type.at, "resource " + name.describe() + " has no type");
    if (type.kind == TokenKind::kIdentifier) {
      auto it = types_.find(upper(type.text));
      if (it != types_.end()) {
        lex_.next();
        it->second(name, type);
        return;
      }
    }
    Key typeKey = script_.nameOrId("type");
    genericResource(typeKey, name, type);
  }

  void setCodePage(std::int64_t codePage, const Location& at) {
    if (codePage <= 0 || codePage > 0xFFFF || !codePageKnown(static_cast<unsigned>(codePage)))
      throw CompileError(at, "unknown code page " + std::to_string(codePage));
    codePage_ = static_cast<unsigned>(codePage);
  }

  void stringTable() {
    script_.skipMemoryOptions();
    script_.expectBegin();
    while (true) {
      Token t = lex_.peek();
      if (script_.isEnd(t)) {
        lex_.next();
        return;
      }
      if (t.kind == TokenKind::kEnd) throw CompileError(t.at, "STRINGTABLE without END");
      Location at = t.at;
      std::uint32_t id = script_.number("string id", f::kMaxId);
      script_.skipComma();
      if (lex_.peek().kind != TokenKind::kString)
        throw CompileError(lex_.peek().at, "expected the text of string " + std::to_string(id) +
                                               ", found " + describe(lex_.peek()));
      std::u32string text = script_.strings();
      auto [it, inserted] = strings_.try_emplace(id, StringDef{text, codePage_, at});
      if (!inserted)
        throw CompileError(at, "string " + std::to_string(id) + " is already defined at " +
                                   it->second.at.file + ":" + std::to_string(it->second.at.line));
    }
  }

  // String blocks of sixteen, in UTF-16 and in each string's code page.
  void finishStrings() {
    std::map<std::uint32_t, std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> blocks;
    std::map<std::uint32_t, std::pair<unsigned, Location>> blockCodePage;
    for (auto it = strings_.begin(); it != strings_.end();) {
      std::uint32_t block = it->first / f::kStringsPerBlock;
      std::vector<std::uint8_t> wide;
      std::vector<std::uint8_t> ansi;
      unsigned codePage = it->second.codePage;
      Location first = it->second.at;
      for (std::uint32_t slot = 0; slot < f::kStringsPerBlock; ++slot) {
        std::uint32_t id = block * f::kStringsPerBlock + slot;
        auto found = strings_.find(id);
        if (found == strings_.end()) {
          putU16(&wide, 0);
          putU16(&ansi, 0);
          continue;
        }
        const StringDef& def = found->second;
        if (def.codePage != codePage)
          throw CompileError(def.at, "string " + std::to_string(id) + " is in code page " +
                                         std::to_string(def.codePage) + " but string " +
                                         std::to_string(block * f::kStringsPerBlock) + ".." +
                                         std::to_string(block * f::kStringsPerBlock + 15) +
                                         " of its block are in " + std::to_string(codePage));
        std::u16string utf16 = toUtf16(def.text);
        std::string bytes;
        if (!toCodePage(def.text, def.codePage, &bytes))
          throw CompileError(def.at, "string " + std::to_string(id) +
                                         " has characters that code page " +
                                         std::to_string(def.codePage) + " cannot hold");
        if (utf16.size() > 0xFFFF || bytes.size() > 0xFFFF)
          throw CompileError(def.at, "string " + std::to_string(id) + " is too long");
        putU16(&wide, static_cast<std::uint32_t>(utf16.size()));
        for (char16_t c : utf16) putU16(&wide, c);
        putU16(&ansi, static_cast<std::uint32_t>(bytes.size()));
        ansi.insert(ansi.end(), bytes.begin(), bytes.end());
      }
      Key name = Key::ofId(static_cast<std::uint16_t>(block + 1));
      set_.add(Key::ofId(f::kTypeString), name, std::move(wide), first, language_);
      set_.add(Key::ofName(f::kAnsiStringType), name, std::move(ansi), first, language_,
               static_cast<std::uint16_t>(codePage));
      it = strings_.lower_bound((block + 1) * f::kStringsPerBlock);
    }
  }

  // <name> <type> [options] "file"  or  <name> <type> [options] BEGIN items END
  void genericResource(const Key& type, const Key& name, const Token& at) {
    script_.skipMemoryOptions();
    Token t = lex_.peek();
    if (t.kind == TokenKind::kString) {
      Token file = lex_.next();
      set_.add(type, name, script_.readDataFile(file), at.at, language_);
      return;
    }
    if (!script_.isBegin(t))
      throw CompileError(t.at, "expected a file name or BEGIN after the type of resource " +
                                   name.describe() + ", found " + describe(t));
    lex_.next();
    std::vector<std::uint8_t> data;
    while (true) {
      Token item = lex_.peek();
      if (script_.isEnd(item)) {
        lex_.next();
        break;
      }
      if (item.kind == TokenKind::kEnd) throw CompileError(item.at, "data block without END");
      if (item.kind == TokenKind::kString) {
        Token s = lex_.next();
        if (s.wide) {
          for (char16_t c : toUtf16(s.string)) putU16(&data, c);
        } else {
          std::string bytes;
          if (!toCodePage(s.string, codePage_, &bytes))
            throw CompileError(s.at, "text has characters that code page " +
                                         std::to_string(codePage_) + " cannot hold");
          data.insert(data.end(), bytes.begin(), bytes.end());
        }
      } else {
        bool isLong = false;
        std::uint32_t value = script_.number("value", 0xFFFFFFFFu, &isLong);
        if (isLong) {
          putU32(&data, value);
        } else {
          if (value > 0xFFFF)
            throw CompileError(item.at, "value " + std::to_string(value) +
                                            " does not fit in 16 bits (add L for 32 bits)");
          putU16(&data, value);
        }
      }
      script_.skipComma();
    }
    set_.add(type, name, std::move(data), at.at, language_);
  }

  // --- version info --------------------------------------------------------------------------

  struct VersionNode {
    std::u16string key;
    bool text = false;
    std::vector<std::uint8_t> value;  // bytes (text: UTF-16 with terminator)
    std::uint32_t valueLength = 0;    // characters for text, bytes otherwise
    std::vector<VersionNode> children;
  };

  static void writeNode(const VersionNode& node, std::vector<std::uint8_t>* out,
                        const Location& at) {
    padTo(out, 4);
    std::size_t start = out->size();
    putU16(out, 0);
    putU16(out, node.valueLength);
    putU16(out, node.text ? 1 : 0);
    for (char16_t c : node.key) putU16(out, c);
    putU16(out, 0);
    padTo(out, 4);
    out->insert(out->end(), node.value.begin(), node.value.end());
    for (const auto& child : node.children) writeNode(child, out, at);
    std::size_t length = out->size() - start;
    if (length > 0xFFFF) throw CompileError(at, "version resource larger than 64 KB");
    (*out)[start] = static_cast<std::uint8_t>(length);
    (*out)[start + 1] = static_cast<std::uint8_t>(length >> 8);
  }

  void versionInfo(const Key& name, const Token& at) {
    std::uint32_t fixed[13] = {kVsSignature, 0x00010000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    static const std::pair<const char*, int> kFixed[] = {{"FILEFLAGSMASK", 6},
                                                         {"FILEFLAGS", 7},
                                                         {"FILEOS", 8},
                                                         {"FILETYPE", 9},
                                                         {"FILESUBTYPE", 10}};
    while (true) {
      Token t = lex_.peek();
      if (script_.isBegin(t)) break;
      if (isKeyword(t, "FILEVERSION") || isKeyword(t, "PRODUCTVERSION")) {
        int slot = isKeyword(t, "FILEVERSION") ? 2 : 4;
        lex_.next();
        std::uint32_t parts[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
          parts[i] = script_.number("version part", 0xFFFF);
          if (!lex_.peek().isPunct(",")) break;
          lex_.next();
        }
        fixed[slot] = (parts[0] << 16) | parts[1];
        fixed[slot + 1] = (parts[2] << 16) | parts[3];
        continue;
      }
      bool known = false;
      for (const auto& [word, slot] : kFixed) {
        if (isKeyword(t, word)) {
          lex_.next();
          fixed[slot] = script_.number(word, 0xFFFFFFFFu);
          known = true;
          break;
        }
      }
      if (!known)
        throw CompileError(t.at, "unknown VERSIONINFO statement " + describe(t) +
                                     " (expected FILEVERSION, PRODUCTVERSION, FILEFLAGSMASK, "
                                     "FILEFLAGS, FILEOS, FILETYPE, FILESUBTYPE or BEGIN)");
    }
    VersionNode root;
    root.key = u"VS_VERSION_INFO";
    for (std::uint32_t v : fixed) putU32(&root.value, v);
    root.valueLength = static_cast<std::uint32_t>(root.value.size());
    lex_.next();  // BEGIN
    versionChildren(&root);
    std::vector<std::uint8_t> data;
    writeNode(root, &data, at.at);
    set_.add(Key::ofId(f::kTypeVersion), name, std::move(data), at.at, language_);
  }

  // BLOCK "name" BEGIN ... END  and  VALUE "name", items  until END.
  void versionChildren(VersionNode* parent) {
    while (true) {
      Token t = lex_.next();
      if (script_.isEnd(t)) return;
      if (t.kind == TokenKind::kEnd) throw CompileError(t.at, "VERSIONINFO block without END");
      VersionNode node;
      if (isKeyword(t, "BLOCK")) {
        node.key = toUtf16(script_.expect(TokenKind::kString, "a block name").string);
        node.text = true;
        script_.expectBegin();
        versionChildren(&node);
      } else if (isKeyword(t, "VALUE")) {
        node.key = toUtf16(script_.expect(TokenKind::kString, "a value name").string);
        versionValue(&node, t.at);
      } else {
        throw CompileError(t.at,
                           "expected BLOCK, VALUE or END in VERSIONINFO, found " + describe(t));
      }
      parent->children.push_back(std::move(node));
    }
  }

  void versionValue(VersionNode* node, const Location& at) {
    std::u32string text;
    bool sawText = false;
    bool sawNumber = false;
    while (lex_.peek().isPunct(",")) {
      lex_.next();
      if (lex_.peek().kind == TokenKind::kString) {
        text += script_.strings();
        sawText = true;
      } else {
        bool isLong = false;
        Location numberAt = lex_.peek().at;
        std::uint32_t value = script_.number("value", 0xFFFFFFFFu, &isLong);
        if (isLong) {
          putU32(&node->value, value);
        } else {
          if (value > 0xFFFF)
            throw CompileError(numberAt, "value " + std::to_string(value) +
                                             " does not fit in 16 bits (add L for 32 bits)");
          putU16(&node->value, value);
        }
        sawNumber = true;
      }
    }
    if (sawText && sawNumber) throw CompileError(at, "VALUE mixes text and numbers");
    if (sawText) {
      // An explicit "\0" at the end is the terminator the value gets anyway.
      while (!text.empty() && text.back() == U'\0') text.pop_back();
      std::u16string utf16 = toUtf16(text);
      node->value.clear();
      for (char16_t c : utf16) putU16(&node->value, c);
      putU16(&node->value, 0);
      node->text = true;
      node->valueLength = static_cast<std::uint32_t>(utf16.size() + 1);
    } else {
      node->valueLength = static_cast<std::uint32_t>(node->value.size());
    }
  }

  static constexpr std::uint32_t kVsSignature = 0xFEEF04BDu;

  Lexer lex_;
  Script script_;
  ResourceSet set_;
  unsigned codePage_ = kDefaultCodePage;
  std::uint16_t language_ = 0;
  std::map<std::uint32_t, StringDef> strings_;
  std::map<std::string, std::function<void(const Key&, const Token&)>> types_;
};

}  // namespace

CompileResult compileFile(const stdfs::path& rcFile, const std::vector<stdfs::path>& includeDirs) {
  CompileResult result;
  try {
    Compiler compiler(includeDirs, &result.dependencies);
    result.blob = compiler.run(rcFile);
    result.ok = true;
  } catch (const CompileError& e) {
    result.error = e.what();
  } catch (const std::exception& e) {
    result.error = rcFile.string() + ":0: " + e.what();
  }
  return result;
}

std::string generateSource(const std::vector<std::uint8_t>& blob, const std::string& origin) {
  std::ostringstream out;
  out << "// Generated by pallux-rc from " << origin << ". Do not edit.\n"
      << "// The module's compiled resources, in the section the loader reads.\n"
      << "#include <cstdint>\n\nnamespace {\n\n"
      << "alignas(16) __attribute__((section(\"" << f::kSectionName
      << "\"), used)) const std::uint8_t kPalluxResources[" << blob.size() << "] = {";
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << " 0x" << kHex[blob[i] >> 4] << kHex[blob[i] & 15] << ',';
  }
  out << "\n};\n\n}  // namespace\n";
  return out.str();
}

}  // namespace pallux::rc
