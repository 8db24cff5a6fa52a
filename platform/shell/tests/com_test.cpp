// COM basics: GUID texts, the file-drop medium read back with DragQueryFile, the selection's
// data object, the handlers the registry names, and the HKEY_CLASSES_ROOT write refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/shell/com.h"
#include "platform/shell/shell_host.h"
#include "platform/store/registry.h"
#include "tests/support/temp_root.h"

namespace {

using pallux::shell::guidText;
using pallux::shell::parseGuid;

// Every group has a different value, and the bytes of the last field all differ, so swapped fields
// or bytes would show up in the text.
const GUID kSample = {0x9E3F6A21, 0x4C7B, 0x4D52, {0x8A, 0x13, 0x5B, 0x2E, 0x7C, 0x90, 0xD4, 0xF1}};

TEST(Guids, RegistryFormRoundTrip) {
  EXPECT_EQ(guidText(kSample), "{9E3F6A21-4C7B-4D52-8A13-5B2E7C90D4F1}");
  GUID back{};
  // Lower-case digits must be read too, although guidText writes upper-case ones.
  ASSERT_TRUE(parseGuid("{9e3f6a21-4c7b-4d52-8a13-5b2e7c90d4f1}", &back));
  EXPECT_TRUE(back == kSample);
  // In turn: empty text, no braces, one digit short, a plus sign in place of a hyphen, and a
  // letter that is not a hex digit.
  for (const char* bad :
       {"", "9E3F6A21-4C7B-4D52-8A13-5B2E7C90D4F1", "{9E3F6A21-4C7B-4D52-8A13-5B2E7C90D4F}",
        "{9E3F6A21+4C7B-4D52-8A13-5B2E7C90D4F1}", "{9E3F6A21-4C7B-4D52-8A13-5B2E7C90D4FG}"})
    EXPECT_FALSE(parseGuid(bad, &back)) << bad;
}

// A file-drop block: the header, then the names as given (bytes), cut to `size` when given.
HGLOBAL dropBlock(bool wide, const std::vector<std::string>& names, std::size_t cut = 0) {
  // Built as plain bytes instead of through createFileDropData, so that the reader can also be
  // given ANSI names and cut blocks.
  std::vector<std::uint8_t> bytes(sizeof(DROPFILES));
  DROPFILES header{sizeof(DROPFILES), {0, 0}, FALSE, wide ? TRUE : FALSE};
  std::memcpy(bytes.data(), &header, sizeof header);
  auto put = [&](char c) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    // A zero high byte makes a UTF-16 little-endian unit; this holds only for ASCII names, which
    // is what the tests pass.
    if (wide) bytes.push_back(0);
  };
  for (const std::string& n : names) {
    for (char c : n) put(c);
    put('\0');
  }
  // The empty name that ends the list.
  put('\0');
  // cut counts from the start of the block, header included; 0 means the block is left whole.
  if (cut != 0) bytes.resize(cut);
  HGLOBAL block = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

TEST(FileDrop, NamesCountAndRoom) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "UTF-16" : "ANSI");
    HGLOBAL block = dropBlock(wide, {"Office", "Office 2nd floor"});
    // The index 0xFFFFFFFF asks for the number of names instead of a name.
    EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0), 2u);
    char name[64] = {};
    EXPECT_EQ(DragQueryFileA(block, 1, name, sizeof name), 16u);
    EXPECT_STREQ(name, "Office 2nd floor");
    EXPECT_EQ(DragQueryFileA(block, 1, nullptr, 0), 16u);  // the length it needs
    // A room of 4 holds three characters and the terminator; the result counts the characters
    // copied, without the terminator.
    EXPECT_EQ(DragQueryFileA(block, 0, name, 4), 3u);      // cut to the room
    EXPECT_STREQ(name, "Off");
    // Two names have the indexes 0 and 1, so index 2 is the first one out of range.
    EXPECT_EQ(DragQueryFileA(block, 2, name, sizeof name), 0u);
    GlobalFree(block);
  }
}

// The cut keeps the header, "Office" with its zero (7 units, 14 bytes) and 4 more bytes, which are
// the "Ot" of "Other" without an end.
TEST(FileDrop, ABlockCutShortGivesOnlyWhatItHolds) {
  // The second name runs past the block's end: it is not a name.
  HGLOBAL block = dropBlock(true, {"Office", "Other"}, sizeof(DROPFILES) + 2 * 7 + 4);
  EXPECT_EQ(DragQueryFileA(block, 0xFFFFFFFFu, nullptr, 0), 1u);
  char name[16] = {};
  EXPECT_EQ(DragQueryFileA(block, 1, name, sizeof name), 0u);
  GlobalFree(block);
  // Eight bytes are too few even for the DROPFILES header, so no field of it may be relied on.
  HGLOBAL tiny = GlobalAlloc(GHND, 8);
  EXPECT_EQ(DragQueryFileA(tiny, 0xFFFFFFFFu, nullptr, 0), 0u);
  GlobalFree(tiny);
}

// Follows the path a handler takes: ask for the formats, fetch the medium in the format found,
// read the names back and release everything.
TEST(FileDrop, DataObjectOffersTheSelectionAsFileDrop) {
  IDataObject* data = pallux::shell::createFileDropData({"Bureau \xE9t\xE9"});
  ASSERT_NE(data, nullptr);
  IEnumFORMATETC* formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC format{};
  ULONG fetched = 0;
  EXPECT_EQ(formats->Next(1, &format, &fetched), S_OK);
  EXPECT_EQ(format.cfFormat, CF_HDROP);
  // The only format was given by the call before. This call leaves format as it was, which is why
  // it can still be used for GetData below.
  EXPECT_EQ(formats->Next(1, &format, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  formats->Release();

  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  // A format that is not on offer is refused, and the medium stays empty for the next call.
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
  ASSERT_EQ(data->GetData(&format, &medium), S_OK);
  DROPFILES header{};
  std::memcpy(&header, GlobalLock(medium.hGlobal), sizeof header);
  GlobalUnlock(medium.hGlobal);
  EXPECT_TRUE(header.fWide);
  char name[32] = {};
  // Ten characters: "Bureau", a blank and three letters. Each accented letter is one byte in the
  // ANSI code page, so the count is the same in bytes.
  EXPECT_EQ(DragQueryFileA(medium.hGlobal, 0, name, sizeof name), 10u);
  EXPECT_STREQ(name, "Bureau \xE9t\xE9");  // back in the ANSI code page
  ReleaseStgMedium(&medium);
  EXPECT_EQ(medium.hGlobal, nullptr);
  // A count of zero shows that neither the enumerator nor the medium kept a reference to the data
  // object.
  EXPECT_EQ(data->Release(), 0u);
}

// Registered formats are numbered from 0xC000 up, and their names are compared without regard to
// case. An empty name is refused with 0.
TEST(ClipboardFormats, SameNameSameNumber) {
  UINT a = RegisterClipboardFormatA("PrinterFriendlyName");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatA("printerfriendlyname"), a);
  EXPECT_NE(RegisterClipboardFormatA("Other"), a);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
}

// Creates the key if needed and sets its default value. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void setDefault(HKEY root, const std::string& path, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // The size includes the terminating zero, as REG_SZ data should.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(key);
}

// Covers the ways a handler key can name its class: "Ours" by its default value and in both views,
// the second by its own name with an empty default, and "Broken" by neither.
TEST(Handlers, UserClassesFirstEachClassOnce) {
  pallux::testing::TempRoot root;
  const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  setDefault(HKEY_CLASSES_ROOT, "Printers\\shellex\\ContextMenuHandlers\\Ours", guidText(kSample));
  setDefault(HKEY_CLASSES_ROOT, "Printers\\shellex\\ContextMenuHandlers\\" + guidText(other), "");
  setDefault(HKEY_CLASSES_ROOT, "Printers\\shellex\\ContextMenuHandlers\\Broken", "not a class");
  setDefault(HKEY_CURRENT_USER, "Software\\Classes\\Printers\\shellex\\ContextMenuHandlers\\Ours",
             guidText(kSample));
  auto found = pallux::shell::registeredHandlers("Printers", "ContextMenuHandlers");
  // Four keys give two classes: "Ours" counts once and "Broken" not at all. kSample leads because
  // the user's view is read first.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0] == kSample);
  EXPECT_TRUE(found[1] == other);
  EXPECT_TRUE(pallux::shell::registeredHandlers("Printers", "CopyHookHandlers").empty());

  // A class without a server, or a server that cannot be loaded, gives no object.
  void* object = nullptr;
  HMODULE server = nullptr;
  // No InProcServer32 key exists yet, so the lookup ends before any module is loaded.
  EXPECT_EQ(pallux::shell::createRegisteredObject(other, IID_IUnknown, &object, &server),
            CLASS_E_CLASSNOTAVAILABLE);
  // Now a path is found, and it is the loading that fails; the result code is the same.
  setDefault(HKEY_CLASSES_ROOT, "CLSID\\" + guidText(other) + "\\InProcServer32",
             "C:\\nowhere\\missing.dll");
  EXPECT_EQ(pallux::shell::createRegisteredObject(other, IID_IUnknown, &object, &server),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
}

TEST(Handlers, MachineClassesCanBeClosedToTheUser) {
  pallux::testing::TempRoot root;
  // The switch outlives this call, so the test must set it back. The checks in between are
  // EXPECTs, which do not leave the test, so the restoring call is reached.
  pallux::store::setClassesRootWritable(false);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_ACCESS_DENIED);
  // The same class path under the user's own classes is still open for writing.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\x", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  pallux::store::setClassesRootWritable(true);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
