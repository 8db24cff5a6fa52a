// The statement readers' view of the token stream: keywords, blocks, numbers, texts and names,
// each failing with the place and what was expected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/rc/lexer.h"
#include "tools/rc/resource_set.h"

namespace pallux::rc {

std::string upper(std::string text);
bool isKeyword(const Token& t, const char* word);

class Script {
 public:
  Script(Lexer& lex, std::vector<std::filesystem::path>* deps) : lex_(lex), deps_(deps) {}

  Lexer& lex() { return lex_; }
  const Token& peek() { return lex_.peek(); }
  Token next() { return lex_.next(); }

  Token expect(TokenKind kind, const char* what);
  static bool isBegin(const Token& t) { return t.isPunct("{") || isKeyword(t, "BEGIN"); }
  static bool isEnd(const Token& t) { return t.isPunct("}") || isKeyword(t, "END"); }
  void expectBegin();
  // The comma between two arguments.
  void expectComma(const char* after);
  void skipComma();
  // True (and consumed) when the next token is that keyword.
  bool acceptKeyword(const char* word);
  // Memory options that older resource scripts carry; they mean nothing here.
  void skipMemoryOptions();

  std::uint32_t number(const char* what, std::uint32_t max, bool* isLong = nullptr);
  // A signed 16-bit value (coordinates).
  std::int16_t coordinate(const char* what);
  // LANGUAGE's arguments: primary, sub-language.
  std::uint16_t language();
  // A control, menu or command id: 32 bits, or 16 bits where negative values keep their low
  // word (IDC_STATIC is -1).
  std::uint32_t itemId(const char* what, bool wide);
  // Style flags: terms joined by '|', each setting its bits, or clearing them after NOT.
  std::uint32_t styleFlags(std::uint32_t base);
  // Adjacent strings form one text.
  std::u32string strings(bool* wide = nullptr);
  // A resource name or type: an id expression, or a name (identifier or string).
  Key nameOrId(const char* what);
  std::vector<std::uint8_t> readDataFile(const Token& fileToken);

 private:
  Lexer& lex_;
  std::vector<std::filesystem::path>* deps_;
};

// UTF-16 of a text shown to users; it must also fit the module's code page, as its A forms
// are made from it.
void putText(std::vector<std::uint8_t>* out, const std::u32string& text, unsigned codePage,
             const Location& at);

// Statement readers: each reads what follows the resource's type keyword and adds it.
struct ReadContext {
  Script& script;
  ResourceSet& set;
  unsigned codePage;
  std::uint16_t language;
};
void readDialog(ReadContext& ctx, const Key& name, const Location& at, bool extended);
void readMenu(ReadContext& ctx, const Key& name, const Location& at, bool extended);
void readAccelerators(ReadContext& ctx, const Key& name, const Location& at);
// cursor: CURSOR from a .cur file; otherwise ICON from a .ico or .png file.
void readIconGroup(ReadContext& ctx, const Key& name, const Location& at, bool cursor);
void readBitmap(ReadContext& ctx, const Key& name, const Location& at);

// The constants of window, dialog, control, menu and key definitions scripts use.
void definePlatformConstants(Lexer& lex);

}  // namespace pallux::rc
