// Tokens of an .rc text after preprocessing: comments, #define / #undef (object-like macros),
// #include "file" / <file>, #ifdef / #ifndef / #if / #elif / #else / #endif, #pragma once and
// #pragma code_page(N). Strings are UTF-8 in the source with C escapes (\n \r \t \\ \" \' \a
// \b \f \v \0, octal \ooo, \xHHHH as a code point); adjacent strings are separate tokens.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace pallux::rc {

struct Location {
  std::string file;
  int line = 0;
};

class CompileError : public std::runtime_error {
 public:
  CompileError(const Location& at, const std::string& message)
      : std::runtime_error(at.file + ":" + std::to_string(at.line) + ": " + message) {}
};

enum class TokenKind { kIdentifier, kNumber, kString, kPunct, kCodePage, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // identifier or punctuation
  std::int64_t number = 0;
  bool isLong = false;    // number with an L suffix
  std::u32string string;  // decoded string literal
  bool wide = false;      // L"..."
  Location at;

  bool is(TokenKind k, const char* t) const { return kind == k && text == t; }
  bool isPunct(const char* t) const { return is(TokenKind::kPunct, t); }
};

std::string describe(const Token& token);

// A stream of tokens that the expression reader consumes.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual const Token& peek() = 0;
  virtual Token next() = 0;
};

class Lexer : public TokenSource {
 public:
  Lexer(std::vector<std::filesystem::path> includeDirs,
        std::vector<std::filesystem::path>* dependencies);
  ~Lexer() override;

  void open(const std::filesystem::path& file);
  void define(const std::string& name, std::int64_t value);

  const Token& peek() override;
  Token next() override;

  // The folder of the file the last token came from (data files are found relative to it).
  std::filesystem::path currentFolder() const;
  // Finds a file named in the text: beside the current file, then in the include folders.
  std::filesystem::path findFile(const std::string& name, const Location& at) const;

 private:
  struct Source;
  struct Condition {
    bool active;
    bool taken;
    bool parentActive;
    bool sawElse;
  };

  Token produce();
  Token rawToken();
  void directive(Source& source);
  bool active() const;
  void expand(const Token& token, int depth, std::deque<Token>* out);

  std::vector<std::filesystem::path> includeDirs_;
  std::vector<std::filesystem::path>* dependencies_;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<Condition> conditions_;
  std::set<std::filesystem::path> onceFiles_;
  std::map<std::string, std::vector<Token>> macros_;
  std::deque<Token> pending_;
  std::filesystem::path lastFolder_;
  Location endAt_;
};

// Reads an integer expression: | ^ & == != < <= > >= << >> + - * / % unary - ~ ! NOT,
// parentheses. undefinedIsZero: identifiers count as 0 (#if); else they are an error.
std::int64_t readExpression(TokenSource& tokens, bool undefinedIsZero, bool* isLong = nullptr);
// One term of a style expression: an expression of operators that bind tighter than '|'.
std::int64_t readStyleTerm(TokenSource& tokens);

}  // namespace pallux::rc
