/*
 * Turns script text into tokens with the preprocessing already done, and evaluates 32-bit constant
 * expressions made of such tokens. Open files form a stack: rawToken() reads from the top one,
 * hands directive lines to directive(), and drops a file when its text ends, so the including file
 * goes on. produce() puts macro expansion on top of that, and peek() and next() deliver the result
 * through pending_, the queue of tokens read but not yet taken. Macros and conditions are shared
 * by all files on the stack. The expression functions know just the TokenSource interface; an #if
 * line reaches them through VectorSource. open() must come before reading.
 */
#include "tools/rc/lexer.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace pallux::rc {
namespace {

namespace stdfs = std::filesystem;

// The two limits turn endless recursion into an error: a file that keeps including itself stops at
// 32 open files, and macros that name each other stop once expansion goes deeper than 32 levels.
constexpr int kMaxIncludeDepth = 32;
constexpr int kMaxExpansionDepth = 32;

bool isIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isIdentChar(char c) {
  return isIdentStart(c) || (c >= '0' && c <= '9');
}

// A read position in one text. at() gives '\0' past the end, so the scanning loops can look ahead
// without a bounds check; a NUL byte in the text looks the same, which is why done() decides where
// the text ends.
struct Cursor {
  std::string text;
  std::size_t pos = 0;
  int line = 1;
  std::string file;

  bool done() const { return pos >= text.size(); }
  char at(std::size_t ahead = 0) const {
    return pos + ahead < text.size() ? text[pos + ahead] : '\0';
  }
  Location here() const { return Location{file, line}; }
};

// Skips blanks and comments; returns true when a line end was crossed.
bool skipSpace(Cursor& c, bool stopAtNewline) {
  bool crossed = false;
  while (!c.done()) {
    char ch = c.at();
    if (ch == '\n') {
      // The newline stays unread, so a caller that works within one line stops in front of it.
      if (stopAtNewline) return crossed;
      ++c.line;
      ++c.pos;
      crossed = true;
    } else if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v') {
      ++c.pos;
    } else if (ch == '/' && c.at(1) == '/') {
      while (!c.done() && c.at() != '\n') ++c.pos;
    } else if (ch == '/' && c.at(1) == '*') {
      // Kept before the loop moves the line number, so that the error names the line where the
      // comment opens.
      Location start = c.here();
      c.pos += 2;
      while (!c.done() && !(c.at() == '*' && c.at(1) == '/')) {
        // A newline inside a block comment moves the line number but does not set crossed: as in C
        // the comment counts as a blank, and a '#' after it starts a directive only if nothing but
        // blanks came before the comment.
        if (c.at() == '\n') ++c.line;
        ++c.pos;
      }
      if (c.done()) throw CompileError(start, "unterminated comment");
      c.pos += 2;
    } else {
      break;
    }
  }
  return crossed;
}

// Decodes one UTF-8 character and moves past it. The first byte gives the number of continuation
// bytes, each of which adds 6 bits: C3 A9 starts with 3, then 3 * 64 + 0x29 = 0xE9. A sequence cut
// off by the end of the text fails too, because at() supplies 0 there, which is no continuation
// byte.
void appendUtf8Char(Cursor& c, std::u32string* out) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(c.at(i)); };
  unsigned char b0 = byte(0);
  int extra = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    throw CompileError(c.here(), "string is not valid UTF-8");
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char b = byte(static_cast<std::size_t>(i));
    if ((b & 0xC0) != 0x80) throw CompileError(c.here(), "string is not valid UTF-8");
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest value that needs this many continuation bytes. It rejects overlong forms: C0 80
  // decodes to 0, below the 0x80 required for one extra byte.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    throw CompileError(c.here(), "string is not valid UTF-8");
  out->push_back(cp);
  c.pos += static_cast<std::size_t>(extra) + 1;
}

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Reads a string with the cursor on its opening quote and appends the decoded characters to
// t->string. The caller must have set t->at, since an unterminated string is reported there. A
// string has to close on the line it began on.
void lexString(Cursor& c, Token* t) {
  ++c.pos;  // opening quote
  while (true) {
    if (c.done() || c.at() == '\n') throw CompileError(t->at, "unterminated string");
    char ch = c.at();
    if (ch == '"') {
      ++c.pos;
      return;
    }
    if (ch != '\\') {
      appendUtf8Char(c, &t->string);
      continue;
    }
    char e = c.at(1);
    // Moves past the backslash and the character after it; the numeric escapes below go on from
    // there.
    c.pos += 2;
    switch (e) {
      case 'n':
        t->string.push_back(U'\n');
        break;
      case 'r':
        t->string.push_back(U'\r');
        break;
      case 't':
        t->string.push_back(U'\t');
        break;
      case 'a':
        t->string.push_back(U'\a');
        break;
      case 'b':
        t->string.push_back(U'\b');
        break;
      case 'f':
        t->string.push_back(U'\f');
        break;
      case 'v':
        t->string.push_back(U'\v');
        break;
      case '\\':
        t->string.push_back(U'\\');
        break;
      case '"':
        t->string.push_back(U'"');
        break;
      case '\'':
        t->string.push_back(U'\'');
        break;
      case '?':
        t->string.push_back(U'?');
        break;
      case 'x': {
        // Takes at most four digits, so \x41424 is U+4142 followed by the character '4', and
        // values above 0xFFFF cannot be written this way.
        char32_t value = 0;
        int digits = 0;
        while (digits < 4 && hexValue(c.at()) >= 0) {
          value = value * 16 + static_cast<char32_t>(hexValue(c.at()));
          ++c.pos;
          ++digits;
        }
        if (digits == 0) throw CompileError(c.here(), "\\x without hexadecimal digits");
        if (value >= 0xD800 && value <= 0xDFFF)
          throw CompileError(c.here(), "\\x names a lone surrogate");
        t->string.push_back(value);
        break;
      }
      default:
        // Octal, up to three digits counting the one in e: \101 goes 1, 8, 65 and gives 'A'. This
        // also covers \0.
        if (e >= '0' && e <= '7') {
          char32_t value = static_cast<char32_t>(e - '0');
          for (int i = 0; i < 2 && c.at() >= '0' && c.at() <= '7'; ++i, ++c.pos)
            value = value * 8 + static_cast<char32_t>(c.at() - '0');
          t->string.push_back(value);
        } else {
          throw CompileError(c.here(),
                             std::string("unknown escape sequence \\") +
                                 (e == '\0' || e == '\n' ? std::string() : std::string(1, e)));
        }
    }
  }
}

// Reads an unsigned number: 0x means hexadecimal, another leading 0 octal, anything else decimal.
// A sign is not part of it; unary() applies that.
void lexNumber(Cursor& c, Token* t) {
  std::uint64_t value = 0;
  int base = 10;
  if (c.at() == '0' && (c.at(1) == 'x' || c.at(1) == 'X')) {
    base = 16;
    c.pos += 2;
    if (hexValue(c.at()) < 0) throw CompileError(t->at, "hexadecimal number without digits");
  } else if (c.at() == '0') {
    base = 8;
  }
  while (true) {
    int digit = hexValue(c.at());
    if (digit < 0 || digit >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication and
    // the 64-bit variable cannot wrap.
    if (value > 0xFFFFFFFFu) throw CompileError(t->at, "number does not fit in 32 bits");
    ++c.pos;
  }
  // Suffix letters may come in any number and order, but only L leaves a trace in the token.
  while (c.at() == 'L' || c.at() == 'l' || c.at() == 'U' || c.at() == 'u') {
    if (c.at() == 'L' || c.at() == 'l') t->isLong = true;
    ++c.pos;
  }
  // Catches digits outside the base as well as letters: in 08 the loop stops at the 8, which is
  // then reported here instead of becoming a second number.
  if (isIdentChar(c.at()))
    throw CompileError(t->at, std::string("bad character '") + c.at() + "' in number");
  t->kind = TokenKind::kNumber;
  t->number = static_cast<std::int64_t>(value);
}

// One token at the cursor (blanks already skipped); false at the end of the text.
bool lexOne(Cursor& c, Token* t) {
  if (c.done()) return false;
  *t = Token{};
  t->at = c.here();
  char ch = c.at();
  // Has to come before the identifier test, which would otherwise take the L as a name and leave a
  // plain string behind it.
  if (ch == 'L' && c.at(1) == '"') {
    ++c.pos;
    t->kind = TokenKind::kString;
    t->wide = true;
    lexString(c, t);
    return true;
  }
  if (ch == '"') {
    t->kind = TokenKind::kString;
    lexString(c, t);
    return true;
  }
  if (isIdentStart(ch)) {
    std::size_t start = c.pos;
    while (isIdentChar(c.at())) ++c.pos;
    t->kind = TokenKind::kIdentifier;
    t->text = c.text.substr(start, c.pos - start);
    return true;
  }
  if (ch >= '0' && ch <= '9') {
    lexNumber(c, t);
    return true;
  }
  // Tried before the single characters, or << would come out as two < tokens.
  static const char* const kTwo[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
  for (const char* op : kTwo) {
    if (ch == op[0] && c.at(1) == op[1]) {
      t->kind = TokenKind::kPunct;
      t->text = op;
      c.pos += 2;
      return true;
    }
  }
  if (std::string_view(",{}()|&+-*/%~!^<>=").find(ch) != std::string_view::npos) {
    t->kind = TokenKind::kPunct;
    t->text = std::string(1, ch);
    ++c.pos;
    return true;
  }
  // Control characters and bytes outside ASCII are not repeated in the message, as they may not
  // print.
  if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
    throw CompileError(t->at, "unexpected character outside a string");
  throw CompileError(t->at, std::string("unexpected character '") + ch + "'");
}

// Splits a piece of a directive line into tokens without expanding macros. Line numbers count from
// the given location.
std::vector<Token> lexText(const std::string& text, const Location& at) {
  Cursor c{text, 0, at.line, at.file};
  std::vector<Token> out;
  Token t;
  while (true) {
    skipSpace(c, false);
    if (!lexOne(c, &t)) break;
    out.push_back(t);
  }
  return out;
}

// Feeds a finished token list to the expression reader. Past the end it keeps returning end_, so
// an expression that breaks off is reported at the location passed in.
class VectorSource : public TokenSource {
 public:
  VectorSource(std::vector<Token> tokens, Location end) : tokens_(std::move(tokens)) {
    end_.at = end;
  }
  const Token& peek() override { return pos_ < tokens_.size() ? tokens_[pos_] : end_; }
  Token next() override { return pos_ < tokens_.size() ? tokens_[pos_++] : end_; }
  bool done() const { return pos_ >= tokens_.size(); }

 private:
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  Token end_;
};

// Expression reader: precedence climbing over binary operators.
struct Op {
  const char* text;
  int level;
};
constexpr Op kBinary[] = {{"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6},
                          {"!=", 6}, {"<", 7},  {"<=", 7}, {">", 7},  {">=", 7}, {"<<", 8},
                          {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};

// Binding strength of a binary operator, higher binding tighter. 0 means the token is not one,
// which ends the expression.
int levelOf(const Token& t) {
  if (t.kind != TokenKind::kPunct) return 0;
  for (const Op& op : kBinary)
    if (t.text == op.text) return op.level;
  return 0;
}

std::int64_t unary(TokenSource& in, bool undefinedIsZero, bool* isLong);

// Reads operators of at least minLevel and applies them from left to right. The operator is only
// peeked at until its level is known, so the token that ends the expression stays in the source.
// Both operands are read before the operator is applied, also for && and ||. A shift by 32 or more
// gives 0.
std::int64_t binary(TokenSource& in, int minLevel, bool undefinedIsZero, bool* isLong) {
  std::int64_t left = unary(in, undefinedIsZero, isLong);
  while (true) {
    int level = levelOf(in.peek());
    if (level == 0 || level < minLevel) return left;
    Token op = in.next();
    // level + 1 makes operators of equal level group to the left: in 10 - 4 - 3 the right side of
    // the first minus is just 4, giving 6 and then 3. With plain level it would take 4 - 3 and the
    // result would be 9.
    std::int64_t right = binary(in, level + 1, undefinedIsZero, isLong);
    const std::string& o = op.text;
    if ((o == "/" || o == "%") && right == 0) throw CompileError(op.at, "division by zero");
    if (o == "||")
      left = left || right;
    else if (o == "&&")
      left = left && right;
    else if (o == "|")
      left |= right;
    else if (o == "^")
      left ^= right;
    else if (o == "&")
      left &= right;
    else if (o == "==")
      left = left == right;
    else if (o == "!=")
      left = left != right;
    else if (o == "<")
      left = left < right;
    else if (o == "<=")
      left = left <= right;
    else if (o == ">")
      left = left > right;
    else if (o == ">=")
      left = left >= right;
    else if (o == "<<")
      left = right >= 0 && right < 32 ? (left << right) & 0xFFFFFFFF : 0;
    else if (o == ">>")
      left = right >= 0 && right < 32 ? left >> right : 0;
    else if (o == "+")
      left += right;
    else if (o == "-")
      left -= right;
    else if (o == "*")
      left *= right;
    else if (o == "/")
      left /= right;
    else
      left %= right;
    left &= 0xFFFFFFFFLL;  // 32-bit arithmetic, as the values end up in 32 bits or less
  }
}

// Reads prefix operators and one operand. Calling itself for the operand makes prefixes stack and
// bind tighter than the binary operators. Results of - and ~ are cut to 32 bits, so -1 is
// 0xFFFFFFFF.
std::int64_t unary(TokenSource& in, bool undefinedIsZero, bool* isLong) {
  Token t = in.next();
  if (t.isPunct("-")) return (-unary(in, undefinedIsZero, isLong)) & 0xFFFFFFFFLL;
  if (t.isPunct("+")) return unary(in, undefinedIsZero, isLong);
  if (t.isPunct("~") || t.is(TokenKind::kIdentifier, "NOT"))
    return (~unary(in, undefinedIsZero, isLong)) & 0xFFFFFFFFLL;
  if (t.isPunct("!")) return !unary(in, undefinedIsZero, isLong);
  if (t.isPunct("(")) {
    std::int64_t value = binary(in, 1, undefinedIsZero, isLong);
    if (!in.peek().isPunct(")")) throw CompileError(in.peek().at, "expected ')'");
    in.next();
    return value;
  }
  if (t.kind == TokenKind::kNumber) {
    // Only ever set, never cleared: one L anywhere in the expression marks the whole of it, and
    // the caller has to initialise the flag.
    if (t.isLong && isLong != nullptr) *isLong = true;
    return t.number;
  }
  // Conditions follow the C rule that a name left over after macro expansion counts as 0;
  // elsewhere it is an error.
  if (t.kind == TokenKind::kIdentifier && undefinedIsZero) return 0;
  if (t.kind == TokenKind::kIdentifier)
    throw CompileError(t.at, "unknown identifier '" + t.text + "' (not #defined)");
  throw CompileError(t.at, "expected a number, found " + describe(t));
}

}  // namespace

std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::kIdentifier:
      return "'" + token.text + "'";
    case TokenKind::kNumber:
      return "number " + std::to_string(token.number);
    case TokenKind::kString:
      return "a string";
    case TokenKind::kPunct:
      return "'" + token.text + "'";
    case TokenKind::kCodePage:
      return "#pragma code_page";
    case TokenKind::kEnd:
      return "end of file";
  }
  return "?";
}

// Starts at the lowest level, so it takes all binary operators and stops in front of the first
// token that cannot continue the expression, such as a comma.
std::int64_t readExpression(TokenSource& tokens, bool undefinedIsZero, bool* isLong) {
  return binary(tokens, 1, undefinedIsZero, isLong);
}

// Leaves a '|' unread, so the caller sees each term of an or-ed list separately.
std::int64_t readStyleTerm(TokenSource& tokens) {
  return binary(tokens, 4, false, nullptr);  // above '|' (level 3)
}

struct Lexer::Source {
  Cursor cursor;
  stdfs::path path;
  // Height of the condition stack when the file was opened. Entries below it belong to the
  // including files and must not be changed or closed from this one.
  std::size_t conditionBase = 0;
  bool atLineStart = true;
};

Lexer::Lexer(std::vector<stdfs::path> includeDirs, std::vector<stdfs::path>* dependencies)
    : includeDirs_(std::move(includeDirs)), dependencies_(dependencies) {}

// Defined here because Source is complete only in this file, and destroying the sources needs the
// complete type.
Lexer::~Lexer() = default;

// Replaces any earlier definition. The token needs no location, since expand() gives it that of
// the use.
void Lexer::define(const std::string& name, std::int64_t value) {
  Token t;
  t.kind = TokenKind::kNumber;
  t.number = value;
  macros_[name] = {t};
}

void Lexer::open(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Location at = sources_.empty() ? Location{file.string(), 0} : sources_.back()->cursor.here();
    throw CompileError(at, "cannot open " + file.string());
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto source = std::make_unique<Source>();
  source->cursor.text = text.str();
  source->cursor.file = file.string();
  source->path = file;
  source->conditionBase = conditions_.size();
  if (dependencies_ != nullptr) dependencies_->push_back(file);
  lastFolder_ = file.parent_path();
  sources_.push_back(std::move(source));
}

// Follows the last token read from the text, even one that was only peeked at, and keeps its value
// after the last file is closed.
stdfs::path Lexer::currentFolder() const {
  return lastFolder_;
}

// An absolute name is tried as it is. A relative one is looked up beside the file being read, then
// in the include folders in their order, and the first regular file wins.
stdfs::path Lexer::findFile(const std::string& name, const Location& at) const {
  std::error_code ec;
  stdfs::path given(name);
  if (given.is_absolute()) {
    if (stdfs::is_regular_file(given, ec)) return given;
  } else {
    std::vector<stdfs::path> folders;
    folders.push_back(sources_.empty() ? lastFolder_ : sources_.back()->path.parent_path());
    folders.insert(folders.end(), includeDirs_.begin(), includeDirs_.end());
    for (const auto& folder : folders)
      if (stdfs::is_regular_file(folder / given, ec)) return folder / given;
  }
  throw CompileError(at, "cannot find file \"" + name + "\"");
}

// The innermost condition is enough, because an entry becomes active only when its parent is.
bool Lexer::active() const {
  return conditions_.empty() || conditions_.back().active;
}

// The reference points into pending_, so it holds only until next() removes that token.
const Token& Lexer::peek() {
  if (pending_.empty()) {
    // produce() queues the rest of a macro's expansion; its first token goes before them.
    Token first = produce();
    pending_.push_front(std::move(first));
  }
  return pending_.front();
}

// The queue goes first: it holds what peek() read and what is left of a macro's expansion, both of
// which stand ahead of the unread text.
Token Lexer::next() {
  if (pending_.empty()) return produce();
  Token t = std::move(pending_.front());
  pending_.pop_front();
  return t;
}

// Called only when pending_ is empty. What it queues is fully expanded already and is not looked
// up again.
Token Lexer::produce() {
  Token t = rawToken();
  if (t.kind == TokenKind::kIdentifier && macros_.count(t.text) != 0) {
    std::deque<Token> out;
    expand(t, 0, &out);
    // A macro defined as nothing vanishes, and the token after it takes its place.
    if (out.empty()) return produce();
    // Later tokens of the expansion wait in the queue, ahead of the rest of the text.
    Token first = out.front();
    out.pop_front();
    pending_.insert(pending_.begin(), out.begin(), out.end());
    return first;
  }
  return t;
}

// Appends the full expansion of a macro that must exist. Names in its body are looked up now, not
// at the #define, so macros defined later still count.
void Lexer::expand(const Token& use, int depth, std::deque<Token>* out) {
  if (depth > kMaxExpansionDepth)
    throw CompileError(use.at, "macro '" + use.text + "' expands too deeply (recursive?)");
  for (Token t : macros_.at(use.text)) {
    // Errors and later messages then point to the use of the macro, not to its definition.
    t.at = use.at;
    // A macro that names itself directly keeps that name as a plain token, as in C. A longer
    // cycle, A to B to A, passes this test and ends at the depth limit.
    if (t.kind == TokenKind::kIdentifier && t.text != use.text && macros_.count(t.text) != 0)
      expand(t, depth + 1, out);
    else
      out->push_back(t);
  }
}

// Delivers the next token before macro expansion, working through directives, skipped regions and
// file ends until there is one.
Token Lexer::rawToken() {
  while (!sources_.empty()) {
    Source& s = *sources_.back();
    Cursor& c = s.cursor;
    if (skipSpace(c, false)) s.atLineStart = true;
    if (c.done()) {
      // Conditions must balance within each file; an #if left open would otherwise swallow the
      // rest of the including file.
      if (conditions_.size() > s.conditionBase)
        throw CompileError(c.here(), "#if without #endif at end of file");
      endAt_ = c.here();
      sources_.pop_back();
      if (!sources_.empty()) lastFolder_ = sources_.back()->path.parent_path();
      continue;
    }
    if (c.at() == '#' && s.atLineStart) {
      // directive() returns nothing, so a token it yields shows by the queue having grown.
      std::size_t before = pending_.size();
      directive(s);
      if (pending_.size() > before) {
        // A directive that yields a token (#pragma code_page).
        Token t = pending_.back();
        pending_.pop_back();
        return t;
      }
      continue;
    }
    s.atLineStart = false;
    // Skipped text is passed over by line and never split into tokens, so it need not be valid;
    // the next round still looks for a '#' at the start of the following line.
    if (!active()) {
      while (!c.done() && c.at() != '\n') ++c.pos;
      continue;
    }
    Token t;
    lexOne(c, &t);
    lastFolder_ = s.path.parent_path();
    return t;
  }
  // Reached on each call once the last file is closed, so reading on past the end gives the same
  // end token again.
  Token end;
  end.at = endAt_;
  return end;
}

// Carries out one directive. Its whole line is taken off the cursor first, so after an #include
// the outer file resumes on the following line.
void Lexer::directive(Source& s) {
  Cursor& c = s.cursor;
  Location at = c.here();
  ++c.pos;  // '#'
  // The directive's line, with backslash-newline continuations joined.
  std::string line;
  int extraLines = 0;
  while (!c.done() && c.at() != '\n') {
    if (c.at() == '\\' && (c.at(1) == '\n' || (c.at(1) == '\r' && c.at(2) == '\n'))) {
      c.pos += c.at(1) == '\r' ? 3 : 2;
      ++extraLines;
      continue;
    }
    line.push_back(c.at());
    ++c.pos;
  }
  // Added after the loop, so that messages about the directive carry its first line while the text
  // below it is still numbered correctly.
  c.line += extraLines;
  s.atLineStart = true;

  Cursor lc{line, 0, at.line, at.file};
  skipSpace(lc, true);
  std::size_t start = lc.pos;
  while (isIdentChar(lc.at())) ++lc.pos;
  std::string name = line.substr(start, lc.pos - start);
  std::string rest = line.substr(lc.pos);

  auto restTokens = [&] { return lexText(rest, at); };
  auto needIdentifier = [&](const std::vector<Token>& tokens) {
    if (tokens.empty() || tokens[0].kind != TokenKind::kIdentifier)
      throw CompileError(at, "#" + name + " needs a name");
    return tokens[0].text;
  };

  if (name == "ifdef" || name == "ifndef" || name == "if") {
    bool parent = active();
    bool value = false;
    // Inside a skipped region the condition is not even split into tokens; only the nesting is
    // recorded.
    if (parent) {
      auto tokens = restTokens();
      if (name == "if") {
        std::vector<Token> expanded;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
          const Token& t = tokens[i];
          // Handled before macro lookup, because the name after 'defined' must be tested and not
          // replaced by its value.
          if (t.is(TokenKind::kIdentifier, "defined")) {
            bool paren = i + 1 < tokens.size() && tokens[i + 1].isPunct("(");
            std::size_t n = i + (paren ? 2 : 1);
            if (n >= tokens.size() || tokens[n].kind != TokenKind::kIdentifier)
              throw CompileError(at, "'defined' needs a name");
            Token v;
            v.kind = TokenKind::kNumber;
            v.number = macros_.count(tokens[n].text) != 0;
            v.at = at;
            expanded.push_back(v);
            // Leaves i on the last token used: for defined ( A ) starting at 0, n is 2 and i
            // becomes 3, and the loop moves on to 4.
            i = n + (paren ? 1 : 0);
            if (paren && (i >= tokens.size() || !tokens[i].isPunct(")")))
              throw CompileError(at, "expected ')' after 'defined(name'");
          } else if (t.kind == TokenKind::kIdentifier && macros_.count(t.text) != 0) {
            std::deque<Token> out;
            expand(t, 0, &out);
            expanded.insert(expanded.end(), out.begin(), out.end());
          } else {
            expanded.push_back(t);
          }
        }
        if (expanded.empty()) throw CompileError(at, "#if without an expression");
        VectorSource src(std::move(expanded), at);
        value = readExpression(src, true) != 0;
        if (!src.done()) throw CompileError(at, "unexpected " + describe(src.peek()) + " in #if");
      } else {
        bool defined = macros_.count(needIdentifier(tokens)) != 0;
        value = name == "ifdef" ? defined : !defined;
      }
    }
    // Pushed even when skipped, so that the matching #endif has an entry to remove. A false
    // parentActive then keeps the later branches off.
    conditions_.push_back(Condition{parent && value, parent && value, parent, false});
    return;
  }
  if (name == "elif" || name == "else" || name == "endif") {
    // Compared with this file's base, so an included file cannot continue or close a condition of
    // the file that includes it.
    if (conditions_.size() <= s.conditionBase) throw CompileError(at, "#" + name + " without #if");
    Condition& cond = conditions_.back();
    if (name == "endif") {
      conditions_.pop_back();
      return;
    }
    if (cond.sawElse) throw CompileError(at, "#" + name + " after #else");
    if (name == "else") {
      cond.sawElse = true;
      // Runs only if no earlier branch did: after #if 1, taken is true and the #else part is
      // skipped.
      cond.active = cond.parentActive && !cond.taken;
      cond.taken = cond.taken || cond.active;
      return;
    }
    bool value = false;
    if (cond.parentActive && !cond.taken) {
      auto tokens = restTokens();
      std::vector<Token> expanded;
      for (const Token& t : tokens) {
        if (t.kind == TokenKind::kIdentifier && macros_.count(t.text) != 0) {
          std::deque<Token> out;
          expand(t, 0, &out);
          expanded.insert(expanded.end(), out.begin(), out.end());
        } else {
          expanded.push_back(t);
        }
      }
      VectorSource src(std::move(expanded), at);
      value = readExpression(src, true) != 0;
    }
    cond.active = cond.parentActive && !cond.taken && value;
    cond.taken = cond.taken || cond.active;
    return;
  }
  // The conditionals above are tracked everywhere; from here on a directive counts only in active
  // text, and unknown ones in skipped text raise no error.
  if (!active()) return;

  if (name == "define") {
    Cursor dc{rest, 0, at.line, at.file};
    skipSpace(dc, true);
    std::size_t nameStart = dc.pos;
    if (!isIdentStart(dc.at())) throw CompileError(at, "#define needs a name");
    while (isIdentChar(dc.at())) ++dc.pos;
    std::string macro = rest.substr(nameStart, dc.pos - nameStart);
    if (dc.at() == '(') throw CompileError(at, "function-like macros are not supported");
    // The body is stored unexpanded and may be empty. A second #define of the name silently
    // replaces the first.
    macros_[macro] = lexText(rest.substr(dc.pos), at);
    return;
  }
  if (name == "undef") {
    macros_.erase(needIdentifier(restTokens()));
    return;
  }
  if (name == "include") {
    Cursor ic{rest, 0, at.line, at.file};
    skipSpace(ic, true);
    char open = ic.at();
    // Both forms search the same folders; the opening character only decides which one closes the
    // name.
    char close = open == '<' ? '>' : '"';
    if (open != '"' && open != '<') throw CompileError(at, "#include needs \"file\" or <file>");
    std::size_t end = rest.find(close, ic.pos + 1);
    if (end == std::string::npos) throw CompileError(at, "unterminated #include file name");
    std::string file = rest.substr(ic.pos + 1, end - ic.pos - 1);
    if (sources_.size() >= kMaxIncludeDepth) throw CompileError(at, "#include nested too deeply");
    stdfs::path found = findFile(file, at);
    std::error_code ec;
    stdfs::path canonical = stdfs::weakly_canonical(found, ec);
    if (onceFiles_.count(ec ? found : canonical) != 0) return;
    this->open(found);
    return;
  }
  if (name == "pragma") {
    auto tokens = restTokens();
    if (!tokens.empty() && tokens[0].is(TokenKind::kIdentifier, "once")) {
      std::error_code ec;
      stdfs::path canonical = stdfs::weakly_canonical(s.path, ec);
      onceFiles_.insert(ec ? s.path : canonical);
      return;
    }
    if (!tokens.empty() && tokens[0].is(TokenKind::kIdentifier, "code_page")) {
      // Macros are not expanded here, so the code page has to be a literal number.
      if (tokens.size() != 4 || !tokens[1].isPunct("(") || tokens[2].kind != TokenKind::kNumber ||
          !tokens[3].isPunct(")"))
        throw CompileError(at, "expected #pragma code_page(number)");
      Token t;
      t.kind = TokenKind::kCodePage;
      t.number = tokens[2].number;
      t.at = at;
      // Handed to rawToken(), which returns it at once, so the change reaches the reader in its
      // place among the script's tokens.
      pending_.push_back(t);
      return;
    }
    return;  // other pragmas mean nothing here
  }
  if (name == "error") throw CompileError(at, "#error" + rest);
  if (name.empty()) return;  // a lone '#'
  throw CompileError(at, "unknown directive #" + name);
}

}  // namespace pallux::rc
