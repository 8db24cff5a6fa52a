/*
 * Checks the French system texts that FormatMessageA and FormatMessageW return, along with their
 * lengths, buffer rules and error codes. The narrow form is compared as Windows-1252 bytes and the
 * wide form as UTF-16. The returned count leaves out the terminator although the buffer must have
 * room for it, and a count of 0 means failure, with the reason in GetLastError. In the allocating
 * mode the call stores a new block in the caller's pointer, and the caller must release it with
 * LocalFree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/global_memory.h"
#include "platform/base/lasterror.h"
#include "platform/base/message.h"

namespace {

// The calls pass no arguments for inserts, so the texts must be taken as they are.
constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// Builds the string from the returned count, not from the terminator, so a wrong count shows up in
// the comparison. A failed call gives an empty string.
std::string ansiText(DWORD code) {
  char text[512] = {};
  const DWORD n = FormatMessageA(kSystem, nullptr, code, 0, text, sizeof text, nullptr);
  return std::string(text, n);
}

TEST(FormatMessage, SystemTextsInTheAnsiCodePage) {
  struct Case {
    DWORD code;
    const char* text;  // Windows-1252 bytes
  };
  // The e after \xE9 is written as \x65 because a plain e is a hex digit and would be drawn into
  // the escape.
  const Case cases[] = {
      {ERROR_SUCCESS, "L'op\xE9ration a r\xE9ussi.\r\n"},
      {ERROR_FILE_NOT_FOUND, "Le fichier est introuvable.\r\n"},
      {ERROR_ACCESS_DENIED, "Acc\xE8s refus\xE9.\r\n"},
      {ERROR_INVALID_HANDLE, "Le descripteur n'est pas valide.\r\n"},
      {ERROR_INVALID_PARAMETER, "Un param\xE8tre est incorrect.\r\n"},
      {ERROR_INSUFFICIENT_BUFFER,
       "La zone de donn\xE9\x65s transmise \xE0 l'appel syst\xE8me est trop petite.\r\n"},
      {ERROR_INVALID_PRINTER_NAME, "Le nom de l'imprimante n'est pas valide.\r\n"},
      {ERROR_INVALID_DATATYPE, "Le type de donn\xE9\x65s indiqu\xE9 n'est pas valide.\r\n"},
      {ERROR_MR_MID_NOT_FOUND, "Aucun texte n'existe pour le num\xE9ro de message indiqu\xE9.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ansiText(c.code), c.text);
  }
}

TEST(FormatMessage, WideTextIsTheSameWording) {
  char16_t wide[512] = {};
  const DWORD n = FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, wide, 512, nullptr);
  EXPECT_EQ(std::u16string(wide, n), u"Accès refusé.\r\n");
  EXPECT_EQ(wide[n], u'\0');
}

// Every text the table knows ends the way system texts do and survives the ANSI conversion
// (a character the code page lacks would come out as '?').
TEST(FormatMessage, EveryKnownTextEndsWithALineBreakAndConvertsCleanly) {
  int known = 0;
  for (DWORD code = 0; code < 16000; ++code) {
    char16_t wide[512] = {};
    const DWORD wn = FormatMessageW(kSystem, nullptr, code, 0, wide, 512, nullptr);
    if (wn == 0) {
      EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND) << code;
      continue;
    }
    ++known;
    SCOPED_TRACE(code);
    const std::u16string w(wide, wn);
    // One character and the line break are the least a text can have. The test must stop here if
    // there are fewer, since size() - 2 would wrap for a shorter string and substr would throw.
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w.substr(w.size() - 2), u"\r\n");
    EXPECT_EQ(w.find(u'%'), std::u16string::npos) << "texts hold no inserts";
    const std::string a = ansiText(code);
    // Windows-1252 uses one byte for each character, so both forms have the same length.
    EXPECT_EQ(a.size(), w.size());
    EXPECT_EQ(a.find('?'), std::string::npos);
  }
  // Unknown codes skip the checks, so without this an empty table would pass.
  EXPECT_GT(known, 0);
}

TEST(FormatMessage, FailuresSetTheLastError) {
  char text[256];
  struct Case {
    const char* name;
    DWORD flags;
    DWORD code;
    DWORD language;
    char* buffer;
    DWORD size;
    DWORD error;
  };
  // Each row spoils one thing in a call that would otherwise succeed. The width row puts 80 into
  // the low byte of the flags, where a maximum line width is given.
  const Case cases[] = {
      {"unknown code", kSystem, 4242, 0, text, sizeof text, ERROR_MR_MID_NOT_FOUND},
      {"code beyond the table", kSystem, 0xFFFFFFFFu, 0, text, sizeof text, ERROR_MR_MID_NOT_FOUND},
      {"no source", FORMAT_MESSAGE_IGNORE_INSERTS, 5, 0, text, sizeof text,
       ERROR_INVALID_PARAMETER},
      {"two sources", kSystem | FORMAT_MESSAGE_FROM_STRING, 5, 0, text, sizeof text,
       ERROR_INVALID_PARAMETER},
      {"line width", kSystem | 80, 5, 0, text, sizeof text, ERROR_INVALID_PARAMETER},
      {"no buffer", kSystem, 5, 0, nullptr, 100, ERROR_INVALID_PARAMETER},
      {"other language", kSystem, 5, MAKELANGID(0x09, SUBLANG_DEFAULT), text, sizeof text,
       ERROR_RESOURCE_LANG_NOT_FOUND},
      // "Accès refusé.\r\n" is 15 characters: 16 with the terminator.
      {"no room for the terminator", kSystem, 5, 0, text, 15, ERROR_INSUFFICIENT_BUFFER},
      {"zero size", kSystem, 5, 0, text, 0, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // Filled anew for each row, so that even a lone terminator written at the start would be
    // noticed.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.code, c.language, c.buffer, c.size, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(text[0], 'x') << "buffer untouched";
  }
}

TEST(FormatMessage, FrenchAndNeutralLanguagesAreAccepted) {
  // MAKELANGID shifts the sublanguage left by ten bits, so 0x0800 is sublanguage 2 of the neutral
  // language 0.
  for (DWORD language : {MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), MAKELANGID(LANG_FRENCH, 1),
                         MAKELANGID(LANG_FRENCH, 2), DWORD{0x0800}}) {
    char text[64];
    EXPECT_EQ(
        FormatMessageA(kSystem, nullptr, ERROR_ACCESS_DENIED, language, text, sizeof text, nullptr),
        15u)
        << language;
  }
}

TEST(FormatMessage, ExactRoomIsEnough) {
  char text[16];
  EXPECT_EQ(FormatMessageA(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, text, 16, nullptr), 15u);
  EXPECT_EQ(std::string(text), "Acc\xE8s refus\xE9.\r\n");
  char16_t wide[16];
  // The wide size counts characters, not bytes: 15 is one short of the text with its terminator,
  // and 16 is exactly enough.
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, wide, 15, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, wide, 16, nullptr), 15u);
}

TEST(FormatMessage, AllocatedBufferHoldsTheTextAndIsFreedWithLocalFree) {
  for (DWORD minimum : {0u, 4u, 200u}) {
    SCOPED_TRACE(minimum);
    char* text = nullptr;
    // In this mode the buffer argument is the address of the pointer, hence the cast, and the size
    // is only a minimum. The text needs 30 bytes, so minimums of 0 and 4 must be raised and 200
    // must be kept.
    const DWORD n =
        FormatMessageA(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_FILE_NOT_FOUND, 0,
                       reinterpret_cast<LPSTR>(&text), minimum, nullptr);
    ASSERT_EQ(n, 29u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "Le fichier est introuvable.\r\n");
    EXPECT_GE(GlobalSize(text), std::max<SIZE_T>(n + 1, minimum));
    EXPECT_EQ(LocalFree(text), nullptr);
  }
  char16_t* wide = nullptr;
  const DWORD n =
      FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_INVALID_PRINTER_NAME,
                     0, reinterpret_cast<LPWSTR>(&wide), 0, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide, n), u"Le nom de l'imprimante n'est pas valide.\r\n");
  // GlobalSize counts bytes, so the characters and the terminator count double.
  EXPECT_GE(GlobalSize(wide), (n + 1) * sizeof(char16_t));
  EXPECT_EQ(LocalFree(wide), nullptr);
}

TEST(FormatMessage, AllocationForAnUnknownCodeLeavesThePointerAlone) {
  // Starts as null, so a block stored in spite of the failure would be seen.
  char* text = nullptr;
  EXPECT_EQ(FormatMessageA(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, 4242, 0,
                           reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
