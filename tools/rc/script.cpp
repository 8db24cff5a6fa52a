/*
 * Turns the lexer's tokens into checked values for the statement readers: keywords, ranged
 * numbers, ids, style words, texts, names and file contents. The methods share one lexer and move
 * it forward as they read, so they must be called in the order in which the script spells its
 * arguments. A mismatch throws a CompileError at the offending token; where an expression may span
 * several tokens, its place is noted before it is read.
 */
#include "tools/rc/script.h"

#include <fstream>
#include <iterator>

#include "platform/loader/resource_format.h"
#include "tools/rc/text.h"

namespace pallux::rc {

namespace f = pallux::loader::format;

// Folds ASCII a to z only, by subtracting 32 ('a' 97 becomes 'A' 65), so the result does not
// depend on the locale and the bytes of UTF-8 sequences stay as they are.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Only the token is folded, so word must be given in upper case. A quoted "BEGIN" is a string
// token and does not match.
bool isKeyword(const Token& t, const char* word) {
  return t.kind == TokenKind::kIdentifier && upper(t.text) == word;
}

Token Script::expect(TokenKind kind, const char* what) {
  Token t = lex_.next();
  if (t.kind != kind)
    throw CompileError(t.at, std::string("expected ") + what + ", found " + describe(t));
  return t;
}

void Script::expectBegin() {
  Token t = lex_.next();
  if (!isBegin(t)) throw CompileError(t.at, "expected BEGIN or '{', found " + describe(t));
}

void Script::expectComma(const char* after) {
  Token t = lex_.peek();
  if (!t.isPunct(","))
    throw CompileError(t.at, std::string("expected ',' after ") + after + ", found " + describe(t));
  lex_.next();
}

void Script::skipComma() {
  if (lex_.peek().isPunct(",")) lex_.next();
}

bool Script::acceptKeyword(const char* word) {
  if (!isKeyword(lex_.peek(), word)) return false;
  lex_.next();
  return true;
}

void Script::skipMemoryOptions() {
  static const char* const kOptions[] = {"PRELOAD", "LOADONCALL", "MOVEABLE", "DISCARDABLE", "PURE",
                                         "IMPURE",  "FIXED",      "SHARED",   "NONSHARED"};
  while (true) {
    const Token& t = lex_.peek();
    bool option = false;
    for (const char* o : kOptions) option = option || isKeyword(t, o);
    if (!option) return;
    lex_.next();
  }
}

std::uint32_t Script::number(const char* what, std::uint32_t max, bool* isLong) {
  Location at = lex_.peek().at;
  std::int64_t value = readExpression(lex_, false, isLong);
  if (value < 0 || value > max)
    throw CompileError(at, std::string(what) + " " + std::to_string(value) + " is out of range");
  return static_cast<std::uint32_t>(value);
}

std::int16_t Script::coordinate(const char* what) {
  Location at = lex_.peek().at;
  // Expressions are 32-bit: a negative value arrives as its two's complement.
  auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(readExpression(lex_, false)));
  if (value < -32768 || value > 32767)
    throw CompileError(at, std::string(what) + " " + std::to_string(value) + " is out of range");
  return static_cast<std::int16_t>(value);
}

std::uint16_t Script::language() {
  std::uint32_t primary = number("language", 0x3FF);
  expectComma("the language");
  // The primary language fills the low ten bits and the sub-language the six above them: 9, 1
  // gives 0x0409.
  return static_cast<std::uint16_t>(primary | (number("sub-language", 0x3F) << 10));
}

std::uint32_t Script::itemId(const char* what, bool wide) {
  Location at = lex_.peek().at;
  auto value = static_cast<std::uint32_t>(readExpression(lex_, false));
  if (wide) return value;
  // Lets through 0 to 65535 and the two's complements of -32768 to -1. So -1 arrives as 0xFFFFFFFF
  // and leaves as 0xFFFF, while 70000 is refused.
  if (value > 0xFFFF && value < 0xFFFF8000u)
    throw CompileError(
        at, std::string(what) + " " + std::to_string(value) + " does not fit in 16 bits");
  return value & 0xFFFF;
}

std::uint32_t Script::styleFlags(std::uint32_t base) {
  std::uint32_t style = base;
  while (true) {
    bool clear = acceptKeyword("NOT");
    auto value = static_cast<std::uint32_t>(readStyleTerm(lex_));
    // NOT covers one term, and terms apply from left to right over base: 0x50010000 with NOT
    // 0x10000 gives 0x50000000. A later term can set a cleared bit again.
    style = clear ? (style & ~value) : (style | value);
    if (!lex_.peek().isPunct("|")) return style;
    lex_.next();
  }
}

std::u32string Script::strings(bool* wide) {
  Token first = expect(TokenKind::kString, "a string");
  std::u32string text = first.string;
  bool anyWide = first.wide;
  while (lex_.peek().kind == TokenKind::kString) {
    Token t = lex_.next();
    text += t.string;
    anyWide = anyWide || t.wide;
  }
  if (wide != nullptr) *wide = anyWide;
  return text;
}

Key Script::nameOrId(const char* what) {
  Token t = lex_.peek();
  // NOT is left in the stream, as it can begin an expression for the number branch below.
  if (t.kind == TokenKind::kIdentifier && !isKeyword(t, "NOT")) {
    Token name = lex_.next();
    return Key::ofName(upper(name.text));
  }
  if (t.kind == TokenKind::kString) {
    Token name = lex_.next();
    std::string ascii;
    for (char32_t c : name.string) {
      if (c < 0x20 || c >= 0x7F)
        throw CompileError(name.at, std::string(what) + " names must be ASCII");
      ascii.push_back(static_cast<char>(c));
    }
    if (ascii.empty()) throw CompileError(name.at, std::string("empty ") + what + " name");
    // Windows takes a name such as "#12" for the id 12, so a resource stored under that name could
    // be mistaken for an id.
    if (ascii[0] == '#')
      throw CompileError(name.at, std::string(what) + " names cannot start with '#'");
    return Key::ofName(upper(ascii));
  }
  return Key::ofId(static_cast<std::uint16_t>(number(what, f::kMaxId)));
}

std::vector<std::uint8_t> Script::readDataFile(const Token& fileToken) {
  std::string name = toUtf8(fileToken.string);
  std::filesystem::path path = lex_.findFile(name, fileToken.at);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CompileError(fileToken.at, "cannot read \"" + name + "\"");
  // Noted only once the file has opened; deps_ may be null when no list is wanted.
  if (deps_ != nullptr) deps_->push_back(path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void putText(std::vector<std::uint8_t>* out, const std::u32string& text, unsigned codePage,
             const Location& at) {
  std::string bytes;
  // The converted bytes are dropped: the call only proves that the text fits the code page. What
  // goes out is UTF-16 with a closing zero unit.
  if (!toCodePage(text, codePage, &bytes))
    throw CompileError(at, "text \"" + toUtf8(text) + "\" has characters that code page " +
                               std::to_string(codePage) + " cannot hold");
  for (char16_t c : toUtf16(text)) putU16(out, c);
  putU16(out, 0);
}

}  // namespace pallux::rc
