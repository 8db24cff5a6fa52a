// The instance index (STWMNSET.INI and SWG.IDX) and the state files, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "monitor/src/instance_index.h"
#include "monitor/src/state_file.h"
#include "platform/framework/archive.h"
#include "platform/framework/file.h"
#include "platform/fs/attributes.h"
#include "platform/fs/directory.h"
#include "platform/fs/fileops.h"
#include "platform/fs/profile.h"
#include "tests/support/temp_root.h"

namespace pallux::monitor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// This folder path has no closing backslash, so data() adds one before the file name, while
// kProgram ends in one and is joined directly. The test of the index beside the folder relies on
// the difference.
constexpr const char* kData = "C:\\$pDriver\\DBase";
constexpr const char* kProgram = "C:\\Drivers\\";

// Little-endian writer for the fixtures, field by field as the layouts give them.
struct Fixture {
  Bytes b;
  // Keeps only the low 16 bits of its argument, so a wider value is cut without notice. Every
  // wider writer below is built from this one.
  Fixture& u16(std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
    return *this;
  }
  // Low half first: 0x12345678 becomes 78 56 34 12.
  Fixture& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  // The low 32 bits go first, then the high ones. A negative value keeps its two's complement
  // bits, so -1 gives eight FF bytes.
  Fixture& i64(std::int64_t v) {
    return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
  }
  // A time takes 12 bytes: a four-byte marker, then the 64-bit value. The marker is what tells
  // this form from the bare 32-bit time used in TimeWithoutMarkerIsReadAsAStoredI32.
  Fixture& time(std::int64_t v) { return u32(0x8000000A).i64(v); }
  // The length comes before the characters, with no terminator after them. Up to 254 it fits in
  // one byte; from 255 on, an FF byte announces a 16-bit length, because FF itself serves as the
  // escape. A text of 300 characters starts with FF 2C 01.
  Fixture& text(const std::string& s) {
    if (s.size() < 255) {
      b.push_back(static_cast<std::uint8_t>(s.size()));
    } else {
      b.push_back(0xFF);
      u16(static_cast<std::uint32_t>(s.size()));
    }
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Fixture& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// modeCreate empties an existing file, so repeated writes to one path leave nothing of the longer
// earlier content. Empty input still creates a file, of zero length.
void writeFile(const std::string& path, const Bytes& bytes) {
  CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
  if (!bytes.empty()) f.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// The open throws when the file is missing, so a comparison through this helper also proves that
// the file exists.
Bytes readFile(const std::string& path) {
  CFile f(path.c_str(), CFile::modeRead);
  Bytes bytes(static_cast<std::size_t>(f.GetLength()));
  if (!bytes.empty()) f.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != 0xFFFFFFFFu;
}

// The default text stands for a missing key, which keeps it apart from a key that is present with
// an empty value. Results are cut at 299 characters by the buffer.
std::string iniValue(const char* section, const char* key, const char* file) {
  char buffer[300] = {};
  GetPrivateProfileStringA(section, key, "PX_NONE", buffer, sizeof buffer, file);
  return buffer;
}

class StateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateDirectoryA makes one level at a time, so the parent has to come before kData.
    CreateDirectoryA("C:\\$pDriver", nullptr);
    CreateDirectoryA(kData, nullptr);
    CreateDirectoryA("C:\\Drivers", nullptr);
  }
  std::string data(const std::string& name) const { return std::string(kData) + "\\" + name; }
  std::string ini() const { return data("STWMNSET.INI"); }

  // Being a member, it is constructed before SetUp makes the folders and destroyed only after the
  // test body has ended.
  pallux::testing::TempRoot root_;
};

// ---- state files -------------------------------------------------------------------------------

SWG_StateFileData sampleState() {
  // These values are spelled out a second time as bytes in sampleStateBytes, so a change to one
  // needs the same change in the other. They cover both text length forms, an empty and a filled
  // agent list, an event with and without a data block, and a negative number in a job.
  SWG_StateFileData s;
  s.closeAfterLastJob = 0;
  s.refreshRate = 5;
  s.categories[0] = {
      1, 1, "C:\\logs\\SWG.LOG", {{60, 0, 0, 1, "", 4}, {120, 30, 1, 0, "ding.wav", 0x14}}};
  s.categories[1] = {1, 1, std::string(300, 'p').c_str(), {{60, 0, 0, 1, "", 4}}};
  s.categories[2] = {0, 0, "", {}};
  Bytes jobData(44, 0);
  jobData[0] = 12;
  s.events = {{1, 1700000000, 1700000005, jobData}, {40008, 1700000100, 1700000100, {}}};
  s.jobs = {{1700000200, "Report.doc", 12, 77, 1, 0, 0}, {1700000300, "", -1, 0, 4, 1, 3}};
  return s;
}

// Built by hand rather than through Save, so a mistake shared by Save and Load still shows. The
// three categories have no count in front of them, whereas agents, events and jobs each follow a
// 32-bit count and an event's data block follows a 16-bit length.
Bytes sampleStateBytes() {
  Fixture f;
  f.u32(0).u32(5);
  f.u32(1).u32(1).text("C:\\logs\\SWG.LOG").u32(2);
  f.u32(60).u32(0).u32(0).u32(1).text("").u16(4);
  f.u32(120).u32(30).u32(1).u32(0).text("ding.wav").u16(0x14);
  f.u32(1).u32(1).text(std::string(300, 'p')).u32(1);
  f.u32(60).u32(0).u32(0).u32(1).text("").u16(4);
  f.u32(0).u32(0).text("").u32(0);
  f.u32(2);
  Bytes jobData(44, 0);
  jobData[0] = 12;
  f.u32(1).time(1700000000).time(1700000005).u16(44).raw(jobData);
  f.u32(40008).time(1700000100).time(1700000100).u16(0);
  f.u32(2);
  f.time(1700000200).text("Report.doc").u32(12).u32(77).u32(1).u32(0).u32(0);
  // The -1 of the second sample job is stored as FF FF FF FF.
  f.time(1700000300).text("").u32(0xFFFFFFFF).u32(0).u32(4).u32(1).u32(3);
  return f.b;
}

void saveState(const std::string& path, const SWG_StateFileData& s) {
  CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
  CArchive ar(&f, CArchive::store);
  s.Save(ar);
  // Close flushes the archive's buffer while the file is still open; the file object was declared
  // first and therefore outlives the archive.
  ar.Close();
}

// Loads a state file; false when the framework raised an error.
bool loadState(const std::string& path, SWG_StateFileData& s) {
  try {
    CFile f(path.c_str(), CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    s.Load(ar, f.GetLength());
    return true;
  } catch (CException* e) {
    // Framework exceptions are thrown as pointers, and the handler that ends one must free it with
    // Delete. By then unwinding has closed the archive and the file, so the next case can rewrite
    // the same path.
    e->Delete();
    return false;
  }
}

TEST_F(StateFiles, StateFileIsWrittenAndReadInTheStoredLayout) {
  saveState(data("SWG0.IDX"), sampleState());
  EXPECT_EQ(readFile(data("SWG0.IDX")), sampleStateBytes());

  // The bytes on disk have just been matched against the fixture, so this load is checked against
  // the fixed layout and not merely against whatever Save produced.
  SWG_StateFileData back;
  ASSERT_TRUE(loadState(data("SWG0.IDX"), back));
  EXPECT_EQ(back, sampleState());
}

TEST_F(StateFiles, TimeWithoutMarkerIsReadAsAStoredI32) {
  Fixture f;
  f.u32(1).u32(30);
  for (int c = 0; c < 3; ++c) f.u32(1).u32(0).text("").u32(0);
  // The first time is a bare 32-bit number and the second carries the marker, so the form has to
  // be recognised for each value separately, even within one event. The two closing zeros are the
  // data block length and the job count.
  f.u32(1).u32(40008).u32(1600000000).time(1600000001).u16(0).u32(0);
  writeFile(data("SWG0.IDX"), f.b);
  SWG_StateFileData s;
  ASSERT_TRUE(loadState(data("SWG0.IDX"), s));
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0].created.GetTime(), 1600000000);
  EXPECT_EQ(s.events[0].shown.GetTime(), 1600000001);
}

TEST_F(StateFiles, TimesOutsideTheStoredRangeAreRefusedAndItsEndsAreRead) {
  constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();
  constexpr LONGLONG kMin = std::numeric_limits<LONGLONG>::min();
  struct Case {
    const char* what;
    LONGLONG created, shown, made;
    bool read;
  };
  // Each refused row puts a single field out of range and leaves the other two at 1, so the
  // refusal can only come from that field.
  const Case cases[] = {
      {"the ends of the range", kEarliestStoredTime, kLatestStoredTime, kLatestStoredTime, true},
      {"created before 1970", -1, 1, 1, false},
      {"created at the smallest time", kMin, 1, 1, false},
      {"shown after the year 3000", 1, kLatestStoredTime + 1, 1, false},
      {"shown at the largest time", 1, kMax, 1, false},
      {"job made at the largest time", 1, 1, kMax, false},
      {"job made at the smallest time", 1, 1, kMin, false},
  };
  for (const auto& c : cases) {
    SWG_StateFileData s = sampleState();
    s.events[1].created = c.created;
    s.events[1].shown = c.shown;
    s.jobs[1].made = c.made;
    // Saving is expected to succeed even for times out of range; the refusal is tested on loading
    // alone.
    saveState(data("SWG0.IDX"), s);
    SWG_StateFileData back;
    ASSERT_EQ(loadState(data("SWG0.IDX"), back), c.read) << c.what;
    if (!c.read) continue;
    EXPECT_EQ(back, s);
    // What the event row and the pop-up show of them.
    EXPECT_EQ(std::string(back.events[1].shown.FormatGmt("%d.%m.%Y %H:%M:%S")),
              "31.12.3000 23:59:59");
  }
}

TEST_F(StateFiles, ShortMalformedAndHugeStateFilesFailCleanly) {
  Bytes good = sampleStateBytes();
  // Every cut of a good file fails (the empty file included), without a crash.
  for (std::size_t n = 0; n < good.size(); ++n) {
    writeFile(data("SWG0.IDX"), Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    SWG_StateFileData s;
    EXPECT_FALSE(loadState(data("SWG0.IDX"), s)) << "cut at " << n;
  }
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Fixture hugeAgents;
  // The count is followed by nothing at all. Read as a signed number it would be -16, so a plain
  // "greater than" test on a signed value would miss it.
  hugeAgents.u32(1).u32(30).u32(1).u32(0).text("").u32(0xFFFFFFF0);
  Fixture hugeEvents;
  hugeEvents.u32(1).u32(30);
  for (int c = 0; c < 3; ++c) hugeEvents.u32(1).u32(0).text("").u32(0);
  // The largest positive signed 32-bit number, which a check for negative counts alone would let
  // through.
  hugeEvents.u32(0x7FFFFFFF);
  Fixture hugeText;
  // FF, then FF FF, escalates to a 32-bit length, here 0xFFFFFFF0, with no characters behind it.
  hugeText.u32(1).u32(30).u32(1).u32(0).raw({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF});
  Fixture hugeBlock;
  hugeBlock.u32(1).u32(30);
  for (int c = 0; c < 3; ++c) hugeBlock.u32(1).u32(0).text("").u32(0);
  // The block claims 65535 bytes, but only the four of the following number remain.
  hugeBlock.u32(1).u32(1).time(1).time(1).u16(0xFFFF).u32(0);
  const Case cases[] = {{"agent count past the end", hugeAgents.b},
                        {"event count past the end", hugeEvents.b},
                        {"text length past the end", hugeText.b},
                        {"data block past the end", hugeBlock.b}};
  for (const auto& c : cases) {
    writeFile(data("SWG0.IDX"), c.bytes);
    SWG_StateFileData s;
    EXPECT_FALSE(loadState(data("SWG0.IDX"), s)) << c.what;
  }
}

// ---- SWG.IDX -----------------------------------------------------------------------------------

TEST_F(StateFiles, BinaryIndexRoundTripsByteForByte) {
  SWG_CStatwatchInstanceInfoAray index;
  std::string longName(300, 'L');
  index.records = {{"Office", 0x12345678, "C:\\$pDriver\\DBase\\SWG0.IDX"},
                   {longName.c_str(), 7, ""}};
  index.Store(std::string(kProgram) + "SWG.IDX");
  Fixture want;
  // The leading 4 is the number that AnOldBinaryIndexBesideTheDataFolderIsDeleted expects to be
  // kept, where 3 gets the file deleted; the 2 counts the records.
  want.u32(4).u32(2);
  want.text("Office").u16(0x5678).text("C:\\$pDriver\\DBase\\SWG0.IDX");
  want.raw({0xFF, 0x2C, 0x01}).raw(Bytes(300, 'L')).u16(7).text("");
  EXPECT_EQ(readFile(std::string(kProgram) + "SWG.IDX"), want.b);

  SWG_CStatwatchInstanceInfoAray back;
  back.Load(std::string(kProgram) + "SWG.IDX");
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[0].windowHandle, 0x5678u);  // only the low 16 bits are kept
  EXPECT_EQ(back.records[1].printerName, CString(longName.c_str()));
}

TEST_F(StateFiles, BinaryIndexWithAHugeCountFailsCleanly) {
  Fixture f;
  f.u32(4).u32(0xFFFFFFFF).text("A").u16(1).text("");
  writeFile(std::string(kProgram) + "SWG.IDX", f.b);
  SWG_CStatwatchInstanceInfoAray index;
  // The inner handler frees the framework's exception and throws an int in its place, because
  // EXPECT_THROW would swallow the pointer without deleting it.
  EXPECT_THROW(
      {
        try {
          index.Load(std::string(kProgram) + "SWG.IDX");
        } catch (CException* e) {
          e->Delete();
          throw 1;
        }
      },
      int);
}

// ---- the index ---------------------------------------------------------------------------------

TEST_F(StateFiles, FirstStartMakesTheFirstFreeStateFileAndItsEntry) {
  writeFile(data("SWG0.IDX"), {1, 2, 3});  // another printer's file
  // Constructing the index is enough to pick the file, create it and write the entry. SWG0 is
  // occupied, so the first free number is 1.
  SWG_CStatwatchIDXFile index("Office", kData, kProgram);
  ASSERT_FALSE(index.failure());
  EXPECT_EQ(iniValue("Office", "IDXFileName", ini().c_str()), data("SWG1.IDX"));
  EXPECT_TRUE(readFile(data("SWG1.IDX")).empty());
  EXPECT_EQ(readFile(data("SWG0.IDX")), (Bytes{1, 2, 3}));

  SWG_CStatwatchIDXFile second("Lab", kData, kProgram);
  EXPECT_EQ(iniValue("Lab", "IDXFileName", ini().c_str()), data("SWG2.IDX"));
  // A known printer keeps its file.
  SWG_CStatwatchIDXFile again("Office", kData, kProgram);
  auto* info = again.GetPrinterInfo("Office");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->stateFilePath), data("SWG1.IDX"));
}

TEST_F(StateFiles, NoFreeStateFileFailsWithoutTakingAnotherPrintersFile) {
  for (int n = 0; n < kMaxStateFiles; ++n) writeFile(data("SWG" + std::to_string(n) + ".IDX"), {9});
  SWG_CStatwatchIDXFile index("Office", kData, kProgram);
  // A fatal check, since the next line dereferences failure().
  ASSERT_TRUE(index.failure());
  EXPECT_EQ(index.failure()->stringId, IDS_CANNOT_CREATE_FILE);
  EXPECT_EQ(iniValue("Office", "IDXFileName", ini().c_str()), "PX_NONE");
  EXPECT_EQ(readFile(data("SWG999.IDX")), Bytes{9});
}

TEST_F(StateFiles, OnlyAStateFileOfTheDataFolderIsTakenFromTheIni) {
  struct Case {
    const char* value;
    bool accepted;
  };
  const Case cases[] = {{"C:\\$pDriver\\DBase\\SWG7.IDX", true},
                        {"c:\\$PDRIVER\\dbase\\swg12.idx", true},
                        {"C:\\Windows\\win.ini", false},
                        {"C:\\$pDriver\\DBase\\..\\SWG1.IDX", false},
                        {"C:\\$pDriver\\DBase\\SWG.IDX", false},
                        {"C:\\$pDriver\\DBase\\SWG1000.IDX", false},
                        {"C:\\$pDriver\\DBase\\SWG07.IDX", false},
                        {"C:\\$pDriver\\DBase\\SWG1.IDX.bak", false},
                        {"C:\\$pDriver\\DBase\\sub\\SWG1.IDX", false}};
  for (const auto& c : cases) {
    // A null key deletes the whole section, so the path recorded during the previous case cannot
    // influence this one.
    WritePrivateProfileStringA("Office", nullptr, nullptr, ini().c_str());
    WritePrivateProfileStringA("Office", "IDXFileName", c.value, ini().c_str());
    SWG_CStatwatchIDXFile index("Office", kData, kProgram);
    auto* info = index.GetPrinterInfo("Office");
    ASSERT_NE(info, nullptr) << c.value;
    // An accepted value comes back exactly as written, letter case included; a refused one must
    // have been replaced.
    EXPECT_EQ(std::string(info->stateFilePath) == c.value, c.accepted) << c.value;
    if (!c.accepted) {
      // rfind with position 0 is a "starts with" test: the replacement must lie under the data
      // folder.
      EXPECT_EQ(std::string(info->stateFilePath).rfind(kData, 0), 0u) << c.value;
    }
  }
}

TEST_F(StateFiles, PrinterKnownOnlyToTheBinaryIndexIsFoundAndCopiedIntoTheIni) {
  SWG_CStatwatchInstanceInfoAray old;
  old.records = {{"Other", 1, data("SWG3.IDX").c_str()}, {"Office", 2, data("SWG4.IDX").c_str()}};
  old.Store(std::string(kProgram) + "SWG.IDX");
  // Gives the printer a section without IDXFileName, so the path can only come from the binary
  // index.
  WritePrivateProfileStringA("Office", "SWGHandle", "5", ini().c_str());
  // Opened for a different name, because opening it for Office could already settle that printer's
  // entry before the lookup under test.
  SWG_CStatwatchIDXFile index("Nobody", kData, kProgram);
  auto* info = index.GetPrinterInfo("Office");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->stateFilePath), data("SWG4.IDX"));
  EXPECT_EQ(iniValue("Office", "IDXFileName", ini().c_str()), data("SWG4.IDX"));
}

TEST_F(StateFiles, AnOldBinaryIndexBesideTheDataFolderIsDeleted) {
  // With no separator added, this names DBaseSWG.IDX next to the folder, not a file inside it.
  std::string beside = std::string(kData) + "SWG.IDX";
  Fixture v3;
  v3.u32(3).u32(0);
  writeFile(beside, v3.b);
  SWG_CStatwatchIDXFile index("Office", kData, kProgram);
  EXPECT_FALSE(index.failure());
  EXPECT_FALSE(exists(beside));

  Fixture v4;
  v4.u32(4).u32(0);
  writeFile(beside, v4.b);
  SWG_CStatwatchIDXFile kept("Office", kData, kProgram);
  EXPECT_TRUE(exists(beside));
}

TEST_F(StateFiles, RecordedWindowHandleAndRemovalOfAPrinter) {
  SWG_CStatwatchIDXFile index("Office", kData, kProgram);
  // An extra key in the same section shows later that removal clears more than the file entry, and
  // the Lab entry shows that other printers are left alone.
  WritePrivateProfileStringA("Office", "IDS_EVENT_SERIOUS_OFFLINE", "7,NONE", ini().c_str());
  WritePrivateProfileStringA("Lab", "IDXFileName", data("SWG5.IDX").c_str(), ini().c_str());
  auto* info = index.GetPrinterInfo("Office");
  ASSERT_NE(info, nullptr);
  // Working on a copy keeps the other fields as they were, so just the handle differs in the
  // update.
  SWG_CStatwatchInstanceInfo record = *info;
  record.windowHandle = 4242;
  index.UpdateIndexEngry("Office", record);
  EXPECT_EQ(iniValue("Office", "SWGHandle", ini().c_str()), "4242");

  // The path has to be fetched before RemovePrinter, which erases the entry that holds it.
  std::string stateFile = iniValue("Office", "IDXFileName", ini().c_str());
  ASSERT_TRUE(exists(stateFile));
  index.RemovePrinter("Office");
  EXPECT_EQ(iniValue("Office", "IDXFileName", ini().c_str()), "PX_NONE");
  EXPECT_EQ(iniValue("Office", "IDS_EVENT_SERIOUS_OFFLINE", ini().c_str()), "PX_NONE");
  EXPECT_FALSE(exists(stateFile));
  EXPECT_EQ(iniValue("Lab", "IDXFileName", ini().c_str()), data("SWG5.IDX"));
}

TEST_F(StateFiles, AddPrinterCopiesTheTemplateAndKnowsPrintersAlreadyThere) {
  SWG_CStatwatchIDXFile index("Office", kData, kProgram);
  // The constructor has already registered Office, so adding it again reports -1. It also took
  // SWG0, which is why Lab gets SWG1 below.
  EXPECT_EQ(index.AddPrinter("Office"), -1);

  writeFile(data("PRINTXXX.IDX"), sampleStateBytes());
  EXPECT_EQ(index.AddPrinter("Lab"), 0);
  std::string path = iniValue("Lab", "IDXFileName", ini().c_str());
  EXPECT_EQ(path, data("SWG1.IDX"));
  EXPECT_EQ(readFile(path), sampleStateBytes());
  // The bare file name, unlike the full paths used elsewhere, is looked up by the profile
  // functions in the Windows directory.
  EXPECT_EQ(iniValue("Lab", "PrinterIDXFile", "SWGBAK.INI"), path);
}

}  // namespace
}  // namespace pallux::monitor
