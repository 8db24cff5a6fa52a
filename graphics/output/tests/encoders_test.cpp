#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/output/encoders.h"

namespace pallux::render {
namespace {

std::vector<BYTE> bytes(std::initializer_list<int> values) {
  std::vector<BYTE> out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

std::string hex(const std::vector<BYTE>& data) {
  std::string out(data.size() * 3 + 16, '\0');
  out.resize(static_cast<std::size_t>(EncAsciiHex(data.data(), static_cast<int>(data.size()),
                                                  out.data(), static_cast<int>(out.size()))));
  return out;
}

std::string a85(const std::vector<BYTE>& data) {
  std::string out(data.size() * 2 + 16, '\0');
  out.resize(static_cast<std::size_t>(EncAscii85(data.data(), static_cast<int>(data.size()),
                                                 out.data(), static_cast<int>(out.size()))));
  return out;
}

std::vector<BYTE> rle(const std::vector<BYTE>& data, bool end) {
  std::vector<BYTE> out(data.size() + data.size() / 128 + 2);
  out.resize(static_cast<std::size_t>(EncRunLength(data.data(), static_cast<int>(data.size()),
                                                   out.data(), static_cast<int>(out.size()), end)));
  return out;
}

TEST(EncAsciiHex, DigitsAndLineBreaks) {
  EXPECT_EQ(hex(bytes({0x00, 0x0F, 0xA5, 0xFF})), "000FA5FF");
  // 50 bytes fill one line exactly; the 51st starts the next.
  std::string line;
  for (int i = 0; i < 50; ++i) line += "AB";
  EXPECT_EQ(hex(std::vector<BYTE>(50, 0xAB)), line + "\n");
  EXPECT_EQ(hex(std::vector<BYTE>(51, 0xAB)), line + "\nAB");
  const std::string out = hex(std::vector<BYTE>(1024, 0x01));
  EXPECT_EQ(out.size(), 2048u + 20u);
  EXPECT_EQ(out.substr(100, 1), "\n");
  EXPECT_EQ(out.substr(201, 1), "\n");
  // A room too small stops before a byte that would not fit.
  char small[5];
  const BYTE data[] = {1, 2, 3};
  EXPECT_EQ(EncAsciiHex(data, 3, small, 5), 4);
}

TEST(EncAscii85, GroupsAndZeroes) {
  char out[8];
  const BYTE zeros[4] = {0, 0, 0, 0};
  EXPECT_EQ(EncAscii85Group(zeros, 4, out), 1);
  EXPECT_EQ(out[0], 'z');
  // A partial group of zeros is not "z": two bytes give three "!".
  EXPECT_EQ(EncAscii85Group(zeros, 2, out), 3);
  EXPECT_EQ(std::string(out, 3), "!!!");
  const BYTE max[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(EncAscii85Group(max, 4, out), 5);
  EXPECT_EQ(std::string(out, 5), "s8W-!");
  const BYTE text[4] = {'M', 'a', 'n', ' '};
  EXPECT_EQ(EncAscii85Group(text, 4, out), 5);
  EXPECT_EQ(std::string(out, 5), "9jqo^");
  EXPECT_EQ(EncAscii85Group(text, 1, out), 2);
  EXPECT_EQ(std::string(out, 2), "9`");
  EXPECT_EQ(EncAscii85Group(text, 0, out), 0);
}

TEST(EncAscii85, LinesOf100Characters) {
  // Twenty groups of five make a line; "z" groups make it reach 100 later.
  const std::string full = a85(std::vector<BYTE>(80, 0xFF));
  EXPECT_EQ(full.size(), 101u);
  EXPECT_EQ(full.back(), '\n');
  std::vector<BYTE> mixed(4, 0);
  mixed.insert(mixed.end(), 80, 0xFF);
  const std::string out = a85(mixed);
  EXPECT_EQ(out.substr(0, 1), "z");
  EXPECT_EQ(out[101], '\n');
  EXPECT_EQ(out.size(), 1u + 100u + 1u);
  EXPECT_EQ(a85(bytes({0, 0, 0, 0, 0, 0, 0, 0})), "zz");
}

TEST(EncRunLength, RunsAndLiterals) {
  struct Case {
    const char* name;
    std::vector<BYTE> input;
    std::vector<BYTE> output;
  };
  std::vector<BYTE> aab = {'A', 'A'};
  aab.insert(aab.end(), 200, 'B');
  std::vector<BYTE> literal128;
  for (int i = 0; i < 130; ++i) literal128.push_back(static_cast<BYTE>(i & 1 ? 'x' : 'y'));
  // A literal is written once it reaches 127 bytes.
  std::vector<BYTE> literalOut = {126};
  literalOut.insert(literalOut.end(), literal128.begin(), literal128.begin() + 127);
  literalOut.push_back(2);
  literalOut.insert(literalOut.end(), literal128.begin() + 127, literal128.end());
  // A pair joining a literal of 126 makes it 128, the longest there is.
  std::vector<BYTE> pairAt126(literal128.begin(), literal128.begin() + 126);
  pairAt126.push_back('q');
  pairAt126.push_back('q');
  std::vector<BYTE> pairOut = {127};
  pairOut.insert(pairOut.end(), pairAt126.begin(), pairAt126.end());
  const Case cases[] = {
      {"literal then runs of 128 and 72", aab, {0x01, 'A', 'A', 0x81, 'B', 0xB9, 'B'}},
      {"single byte", {'q'}, {0x00, 'q'}},
      {"run of three", {7, 7, 7}, {254, 7}},
      {"pair stays literal", {7, 7, 8}, {2, 7, 7, 8}},
      {"run of 129", std::vector<BYTE>(129, 9), {129, 9, 0, 9}},
      {"literal of 130 splits at 127", literal128, literalOut},
      {"pair fills a literal to 128", pairAt126, pairOut},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rle(c.input, false), c.output) << c.name;
    std::vector<BYTE> withEnd = c.output;
    withEnd.push_back(128);
    EXPECT_EQ(rle(c.input, true), withEnd) << c.name;
  }
}

TEST(EncRunLength, NeverWritesPastItsRoom) {
  const std::vector<BYTE> data(300, 5);
  BYTE out[8] = {};
  const int n = EncRunLength(data.data(), 300, out, 3, true);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[2], 0);
}

TEST(HpglEncodeNumber, Base64Form) {
  struct Case {
    LONG value;
    std::vector<int> chars;
  };
  const Case cases[] = {
      {0, {191}},
      {-1, {194}},
      {1, {193}},
      {31, {253}},       // 62 + 191
      {-31, {254}},      // 63 + 191
      {32, {63, 192}},   // 64: low bits 0, then 1
      {-32, {64, 192}},  // 65
      {1000, {63 + (2000 & 63), 191 + (2000 >> 6)}},
      {2147483647, {63 + 62, 63 + 63, 63 + 63, 63 + 63, 63 + 63, 191 + 3}},
      {-2147483647 - 1, {63 + 1, 63, 63, 63, 63, 191 + 4}},
  };
  for (const Case& c : cases) {
    char out[8];
    const int n = HpglEncodeNumber(c.value, out);
    ASSERT_EQ(n, static_cast<int>(c.chars.size())) << c.value;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(static_cast<BYTE>(out[i]), c.chars[static_cast<std::size_t>(i)]) << c.value;
    EXPECT_EQ(out[n], '\0');
  }
}

TEST(PjlEscapeAttr, EscapesAndRoom) {
  char out[32];
  std::string in = "a\"b=c";
  int n = PjlEscapeAttr(in.data(), static_cast<int>(in.size()), out, sizeof out);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "a=22b=3Dc");
  in = std::string("\0\x1f\x7f\xe9", 4);
  n = PjlEscapeAttr(in.data(), 4, out, sizeof out);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "=00=1F\x7f\xe9");
  // An escape needs three characters of room: it stops before it, not half-way.
  in = "ab\"";
  EXPECT_EQ(PjlEscapeAttr(in.data(), 3, out, 4), 2);
  EXPECT_EQ(PjlEscapeAttr(in.data(), 3, out, 5), 5);
  EXPECT_EQ(PjlEscapeAttr(in.data(), 3, out, 1), 1);
}

}  // namespace
}  // namespace pallux::render
