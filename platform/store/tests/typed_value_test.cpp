// The buffer rules shared by the registry's and the spooler's value reads, and the text forms
// they convert between: what the caller's buffer holds and the size it is told, case by case.
#include "platform/store/typed_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pallux::store {
namespace {

constexpr DWORD kNull = ~0u;  // the room of a call that passes no buffer

// Runs the same data under both null-buffer rules. With a real buffer the rule makes no
// difference; with a null one, 5 bytes of data give success as a size query but ERROR_MORE_DATA
// under the spooler's rule.
TEST(TypedValue, BufferRulesOfBothReads) {
  struct Case {
    const char* name;
    std::string data;
    DWORD room;  // kNull: no buffer, room 0
    NullBuffer rule;
    DWORD result;
  };
  const std::string text("abcd\0", 5);
  const Case cases[] = {
      {"exact fit", text, 5, NullBuffer::kSizeQuery, ERROR_SUCCESS},
      {"exact fit, spooler", text, 5, NullBuffer::kNoRoom, ERROR_SUCCESS},
      {"room to spare", text, 64, NullBuffer::kNoRoom, ERROR_SUCCESS},
      {"one byte short", text, 4, NullBuffer::kSizeQuery, ERROR_MORE_DATA},
      {"one byte short, spooler", text, 4, NullBuffer::kNoRoom, ERROR_MORE_DATA},
      {"no room", text, 0, NullBuffer::kNoRoom, ERROR_MORE_DATA},
      {"size query", text, kNull, NullBuffer::kSizeQuery, ERROR_SUCCESS},
      {"null buffer, spooler", text, kNull, NullBuffer::kNoRoom, ERROR_MORE_DATA},
      {"empty value, null buffer", "", kNull, NullBuffer::kNoRoom, ERROR_SUCCESS},
      {"empty value, no room", "", 0, NullBuffer::kSizeQuery, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // Starts at a value that no case expects, so a call that failed to set it would be noticed.
    DWORD needed = 12345;
    // kNull is only a marker in the table; the call itself gets a null pointer and room 0.
    const bool null = c.room == kNull;
    EXPECT_EQ(copyToBuffer(c.data, null ? nullptr : buffer, null ? 0 : c.room, needed, c.rule),
              c.result);
    EXPECT_EQ(needed, c.data.size()) << "the size needed, whatever the outcome";
    if (c.result == ERROR_SUCCESS && !null)
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), c.data.size()), c.data);
    else
      EXPECT_EQ(buffer[0], '#') << "nothing copied";
  }
}

// Room 8 is enough for 3 bytes, so the call passes the room check and fails on the pointer
// instead. The null buffer in the table above has room 0 and stops earlier, with ERROR_MORE_DATA.
TEST(TypedValue, SpoolerRefusesANullBufferWithRoomForTheData) {
  DWORD needed = 0;
  EXPECT_EQ(copyToBuffer("abc", nullptr, 8, needed, NullBuffer::kNoRoom), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(needed, 3u);
}

// Each row is converted in both directions. Terminators are converted like other characters and
// none is added: "ab" without one becomes 4 bytes, with one 6.
TEST(TypedValue, TextFormsKeepTheirTerminators) {
  struct Case {
    const char* name;
    DWORD type;
    std::string ansi;
    std::string utf16;
  };
  const Case cases[] = {
      {"string", REG_SZ, std::string("ab\0", 3), std::string("a\0b\0\0\0", 6)},
      {"string without terminator", REG_EXPAND_SZ, "ab", std::string("a\0b\0", 4)},
      {"list", REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::string("a\0\0\0b\0\0\0\0\0", 10)},
      {"code page", REG_SZ, std::string("\xE9\0", 2), std::string("\xE9\0\0\0", 4)},
      {"empty", REG_SZ, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(textToWide(c.type, c.ansi), c.utf16);
    EXPECT_EQ(textToAnsi(c.type, c.utf16), c.ansi);
  }
}

TEST(TypedValue, OtherTypesPassAsTheyAre) {
  // Three bytes are neither whole UTF-16 units nor a full DWORD, so any conversion or size check
  // would show.
  const std::string bytes("\x01\x00\x00", 3);
  for (DWORD type : {REG_NONE, REG_BINARY, REG_DWORD}) {
    EXPECT_EQ(textToWide(type, bytes), bytes);
    EXPECT_EQ(textToAnsi(type, bytes), bytes);
  }
  // An odd last byte of UTF-16 text is no character.
  EXPECT_EQ(textToAnsi(REG_SZ, std::string("a\0b", 3)), "a");
}

}  // namespace
}  // namespace pallux::store
