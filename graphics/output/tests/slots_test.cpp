/*
 * Checks the spool files of a job, called slots: how they are named, created, written, read back
 * into the output and deleted. Text goes through the current channel into a slot, while the page
 * index records the byte offsets at which pages, their content and the trailer begin. Replays look
 * these offsets up and copy the ranges between them to the printer, where the tests compare them.
 * A job must be started before a slot is used, since starting it gives the slots their paths. The
 * expected offsets follow from the lengths of the short marker texts, so a change to those texts
 * changes the numbers as well.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_device.h"
#include "graphics/output/slots.h"
#include "graphics/output/writer.h"
#include "platform/fs/path.h"
#include "platform/fs/profile.h"
#include "tests/support/temp_root.h"

namespace pallux::render {
namespace {

using testing::FakeDevice;

std::string readNative(const std::filesystem::path& path) {
  // A missing file reads as an empty string, so comparing with "" would not show that the file
  // exists.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs each test inside a started job. root_ is declared before dev_, so the device is destroyed
// while the temporary root still exists. TearDown closes the job even when the test has closed it
// already, so closing twice has to work.
class SlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { SpoolStartJob(dev_); }
  void TearDown() override { SpoolCloseJob(dev_); }

  std::string slotPath(int slot) { return dev_.Output().slots[slot].path; }
  std::filesystem::path nativeSlot(int slot) { return fs::toNative(slotPath(slot)); }
  // Kept free of zero bytes, as kOutText measures the text up to its terminator and ignores the
  // length of 0. A failed ASSERT here leaves only this helper, not the test that called it.
  void text(const char* t) { ASSERT_GT(OutWrite(dev_, kOutText, 0, t), 0); }
  // Empties the collected output, so each call gives just what was printed since the one before.
  std::string printed() {
    EXPECT_EQ(SpoolFlush(dev_), 1);
    std::string out = dev_.printer;
    dev_.printer.clear();
    return out;
  }

  // Pages "S<n>" (set-up) and "B<n>" (content) spooled with their index, then "T" as trailer.
  void spoolPages(int count) {
    ASSERT_EQ(SpoolSelectChannel(dev_, kChannelPages), 1);
    for (int page = 1; page <= count; ++page) {
      // The marks take no page number; they file their offsets under the device's current sheet
      // page, which must therefore be set first.
      dev_.sheetPage = page;
      // Each mark comes before the text it points to, because it records the position reached so
      // far. Page 1 gets offset 0 and ticket 2; after the six bytes "S1B1.." page 2 gets offset 6
      // and ticket 8.
      PageIndexMarkPage(dev_);
      text(("S" + std::to_string(page)).c_str());
      PageIndexMarkTicket(dev_);
      text(("B" + std::to_string(page) + "..").c_str());
    }
    PageIndexMarkTrailer(dev_);
    text("T");
    // Going back to the printer channel flushes the pages still in the buffer to the slot file.
    ASSERT_EQ(SpoolSelectChannel(dev_, kChannelPrinter), 1);
  }

  pallux::testing::TempRoot root_;
  FakeDevice dev_;
};

TEST_F(SlotsTest, SlotFilesInTheTempFolderNamedByTheContext) {
  const std::string prefix =
      "C:\\temp\\" + std::to_string(dev_.ContextAddress()) + "_" + std::to_string(::getpid()) + "_";
  // Indexed by slot number; slot 0 is the printer and has no file.
  const char* extensions[] = {"", "pgs", "dwl", "wtm", "pgo", "job", "tab", "psp"};
  EXPECT_EQ(slotPath(0), "");
  for (int slot = 1; slot < kSlotCount; ++slot) {
    // A match at position 0 means that the path starts with the prefix.
    EXPECT_EQ(slotPath(slot).rfind(prefix, 0), 0u) << slotPath(slot);
    EXPECT_TRUE(slotPath(slot).ends_with(std::string(".") + extensions[slot])) << slotPath(slot);
  }
  EXPECT_TRUE(std::filesystem::is_directory(root_.path() / "drive" / "C" / "temp"));
  // Slot 0 counts as open from the start of the job, though it has no path.
  EXPECT_EQ(dev_.Output().slots[0].open, 1u);

  // The setting names another folder, with or without its backslash.
  EXPECT_EQ(SpoolTempFolder("D:\\spool"), "D:\\spool\\temp\\");
  EXPECT_EQ(SpoolTempFolder("D:\\spool\\"), "D:\\spool\\temp\\");
  EXPECT_EQ(SpoolTempFolder(""), "C:\\temp\\");
  FakeDevice other;
  other.tempDir = "C:\\jobs";
  SpoolStartJob(other);
  EXPECT_EQ(std::string(other.Output().slots[kSlotPages].path).rfind("C:\\jobs\\temp\\", 0), 0u);
  SpoolCloseJob(other);
}

TEST_F(SlotsTest, EveryJobGetsNewNames) {
  const std::string first = slotPath(kSlotPages);
  SpoolCloseJob(dev_);
  SpoolStartJob(dev_);
  // The context and the process are the same for both jobs, so the names must differ in the part
  // after the prefix.
  EXPECT_NE(slotPath(kSlotPages), first);
}

TEST_F(SlotsTest, WritesCountAndSlotsFourAndFiveRefuseWrites) {
  DWORD written = 0;
  ASSERT_EQ(SpoolSlotWrite(dev_, kSlotDownloads, "font", 4, &written), 1);
  EXPECT_EQ(written, 4u);
  ASSERT_EQ(SpoolSlotWrite(dev_, kSlotDownloads, "data", 4, &written), 1);
  // The count adds up over the writes: 4 + 4 = 8.
  EXPECT_EQ(dev_.Output().slots[kSlotDownloads].written, 8u);
  EXPECT_EQ(SpoolSlotWrite(dev_, kSlotPageIndex, "x", 1, &written), 0);
  EXPECT_EQ(SpoolSlotWrite(dev_, kSlotJob, "x", 1, &written), 0);
  // 8 is one past the last slot and is refused as well.
  EXPECT_EQ(SpoolSlotWrite(dev_, 8, "x", 1, &written), 0);
  SpoolSlotClose(dev_, kSlotDownloads);
  EXPECT_EQ(readNative(nativeSlot(kSlotDownloads)), "fontdata");
}

TEST_F(SlotsTest, SlotFilesAreNeverOpenedThroughSomethingAlreadyThere) {
  // A link planted at the slot's name, aimed at a file the job must not touch.
  const auto victim = root_.path() / "victim.txt";
  std::ofstream(victim) << "keep";
  // The link resolves to an existing file, so an ordinary open for writing would follow it and
  // overwrite "keep".
  std::filesystem::create_symlink(victim, nativeSlot(kSlotPages));
  std::ofstream(nativeSlot(kSlotTabs)) << "planted";
  DWORD written = 0;
  // The write fails instead of following the link or replacing the file; the second case shows the
  // same for a plain file.
  EXPECT_EQ(SpoolSlotWrite(dev_, kSlotPages, "page", 4, &written), 0);
  EXPECT_EQ(SpoolSlotWrite(dev_, kSlotTabs, "tab", 3, &written), 0);
  EXPECT_EQ(readNative(victim), "keep");
  SpoolCloseJob(dev_);
  // Not made by the job, so not deleted by it either.
  EXPECT_TRUE(std::filesystem::is_symlink(nativeSlot(kSlotPages)));
  EXPECT_EQ(readNative(nativeSlot(kSlotTabs)), "planted");
}

TEST_F(SlotsTest, ASlotIsMadeAfreshAfterItWasRead) {
  DWORD written = 0;
  ASSERT_EQ(SpoolSlotWrite(dev_, kSlotOverlay, "first", 5, &written), 1);
  ASSERT_EQ(SpoolInsertOverlay(dev_), 1);
  // Inserting does not use the slot up, so the same contents can go out again.
  ASSERT_EQ(SpoolInsertOverlay(dev_), 1);
  EXPECT_EQ(printed(), "firstfirst");
  // The first write after a read starts an empty file; appending would print "firstsecond" below.
  ASSERT_EQ(SpoolSlotWrite(dev_, kSlotOverlay, "second", 6, &written), 1);
  ASSERT_EQ(SpoolInsertOverlay(dev_), 1);
  EXPECT_EQ(printed(), "second");
}

TEST_F(SlotsTest, CloseJobDeletesTheFiles) {
  spoolPages(1);
  DWORD written = 0;
  SpoolSlotWrite(dev_, kSlotPsProlog, "prolog", 6, &written);
  ASSERT_TRUE(std::filesystem::exists(nativeSlot(kSlotPages)));
  ASSERT_TRUE(std::filesystem::exists(nativeSlot(kSlotPageIndex)));
  SpoolCloseJob(dev_);
  // Also covers the slots that were never written and so have no file.
  for (int slot = 1; slot < kSlotCount; ++slot)
    EXPECT_FALSE(std::filesystem::exists(nativeSlot(slot))) << slot;
}

TEST_F(SlotsTest, PageIndexRecordsOffsets) {
  spoolPages(2);
  const std::string index = slotPath(kSlotPageIndex);
  char value[32];
  auto read = [&](const char* section, const char* key) {
    // The default "-" tells a missing key apart from a recorded offset.
    GetPrivateProfileStringA(section, key, "-", value, sizeof value, index.c_str());
    return std::string(value);
  };
  EXPECT_EQ(read("Page Offsets", "1"), "0");
  EXPECT_EQ(read("Page Tickets", "1"), "2");
  EXPECT_EQ(read("Page Offsets", "2"), "6");
  EXPECT_EQ(read("Page Tickets", "2"), "8");
  // The trailer starts after two pages of six bytes each.
  EXPECT_EQ(read("Page Offsets", "DocTrailer"), "12");
  EXPECT_EQ(readNative(nativeSlot(kSlotPages)), "S1B1..S2B2..T");
}

// The index file holds one line per key, in the order first marked; a key marked again keeps
// its line; marks made after the file was written (tabs) reach it before it is read.
TEST_F(SlotsTest, PageIndexFileKeepsOneLinePerKey) {
  spoolPages(2);
  EXPECT_EQ(readNative(nativeSlot(kSlotPageIndex)),
            "[Page Offsets]\r\n1=0\r\n2=6\r\nDocTrailer=12\r\n\r\n"
            "[Page Tickets]\r\n1=2\r\n2=8\r\n");
  dev_.sheetPage = 2;
  // The pages file holds 2 * 6 + 1 = 13 bytes by now, so page 2 moves from 6 to 13 while its
  // ticket stays at 8.
  PageIndexMarkPage(dev_);  // page 2 again, now at the end of the pages file
  DWORD written = 0;
  ASSERT_EQ(SpoolSlotWrite(dev_, kSlotTabs, "tab", 3, &written), 1);
  PageIndexMarkTabStart(dev_, 3);
  // Called for its side effect: the replay needs the index and so brings the pending marks into
  // the file. The tab starts at 3, the end of the three-byte tab file, so there is nothing to
  // copy.
  EXPECT_EQ(SpoolReplayTab(dev_, 3, 3, 3, 0), 1);
  EXPECT_EQ(readNative(nativeSlot(kSlotPageIndex)),
            "[Page Offsets]\r\n1=0\r\n2=13\r\nDocTrailer=12\r\n\r\n"
            "[Page Tickets]\r\n1=2\r\n2=8\r\n\r\n[Page Tabs]\r\n3start=3\r\n");
}

TEST_F(SlotsTest, ReplayCopiesTheIndexedRanges) {
  // The pages start at 0, 6 and 12, their tickets are at 2, 8 and 14, and the trailer is at 18.
  // Page 2 is thus the range 6 to 12, and its body less a tail of 2 is 8 to 10, "B2". A tail of 10
  // would put the end at 2, before the start at 8, so nothing is copied.
  spoolPages(3);
  struct Case {
    const char* name;
    std::function<int()> replay;
    const char* output;
  };
  const Case cases[] = {
      {"whole page", [&] { return SpoolReplayPage(dev_, 2, 3, false); }, "S2B2.."},
      {"page from its ticket", [&] { return SpoolReplayPage(dev_, 2, 3, true); }, "B2.."},
      {"last page up to the trailer", [&] { return SpoolReplayPage(dev_, 3, 3, false); }, "S3B3.."},
      {"set-up only", [&] { return SpoolReplayPageSetup(dev_, 1, 3); }, "S1"},
      {"body less its tail", [&] { return SpoolReplayPageBody(dev_, 2, 3, 2); }, "B2"},
      {"last body", [&] { return SpoolReplayPageBody(dev_, 3, 3, 0); }, "B3.."},
      {"trailer", [&] { return SpoolReplayTrailer(dev_); }, "T"},
      {"beyond the last page", [&] { return SpoolReplayPage(dev_, 3, 2, false); }, ""},
      {"unknown page", [&] { return SpoolReplayPage(dev_, 7, 9, false); }, ""},
      {"tail longer than the body", [&] { return SpoolReplayPageBody(dev_, 2, 3, 10); }, ""},
  };
  for (const Case& c : cases) {
    // An empty range is a success too; only the printed text shows whether something was copied.
    EXPECT_EQ(c.replay(), 1) << c.name;
    EXPECT_EQ(printed(), c.output) << c.name;
  }
}

TEST_F(SlotsTest, MissingNextPageKeyCopiesToTheEnd) {
  spoolPages(3);
  // A null value deletes the key from the index file.
  WritePrivateProfileStringA("Page Offsets", "3", nullptr, slotPath(kSlotPageIndex).c_str());
  EXPECT_EQ(SpoolReplayPage(dev_, 2, 3, false), 1);
  EXPECT_EQ(printed(), "S2B2..S3B3..T");
  // With no end known, the body runs from 8 to the end of the file at 19; the tail of 1 then takes
  // off the "T".
  EXPECT_EQ(SpoolReplayPageBody(dev_, 2, 3, 1), 1);
  EXPECT_EQ(printed(), "B2..S3B3..");
}

TEST_F(SlotsTest, PageWithoutSeparateSetUpReplaysWhole) {
  spoolPages(2);
  // A ticket of 0 means that the page has no separate set-up: a replay from the ticket starts at
  // the page offset instead, and a replay of the set-up copies nothing.
  WritePrivateProfileStringA("Page Tickets", "2", "0", slotPath(kSlotPageIndex).c_str());
  EXPECT_EQ(SpoolReplayPage(dev_, 2, 2, true), 1);
  EXPECT_EQ(printed(), "S2B2..");
  EXPECT_EQ(SpoolReplayPageSetup(dev_, 2, 2), 1);
  EXPECT_EQ(printed(), "");
}

TEST_F(SlotsTest, TabPagesFromTheTabFile) {
  // A slot's channel number is the slot number plus one.
  ASSERT_EQ(SpoolSelectChannel(dev_, kSlotTabs + 1), 1);
  PageIndexMarkTabStart(dev_, 2);
  text("tab2--");
  // The last argument is taken off the end: tab 2 covers 0 to 6 - 2 = 4, and tab 4 covers 6 to 12
  // - 2 = 10.
  PageIndexMarkTabEnd(dev_, 2, 2);
  PageIndexMarkTabStart(dev_, 4);
  text("tab4--");
  PageIndexMarkTabEnd(dev_, 4, 2);
  ASSERT_EQ(SpoolSelectChannel(dev_, kChannelPrinter), 1);

  // The last tab from page 5 downwards is tab 4; page 5 has no end key: to the end of the file.
  EXPECT_EQ(SpoolReplayTab(dev_, -1, 5, 9, 0), 1);
  EXPECT_EQ(printed(), "tab4--");
  // With an end key for the page, up to it; the offset moves the start.
  WritePrivateProfileStringA("Page Tabs", "5end", "10", slotPath(kSlotPageIndex).c_str());
  // Start 6 plus offset 1 up to 10 gives "ab4".
  EXPECT_EQ(SpoolReplayTab(dev_, -1, 5, 9, 1), 1);
  EXPECT_EQ(printed(), "ab4");
  EXPECT_EQ(SpoolReplayTab(dev_, 2, 2, 9, 0), 1);
  EXPECT_EQ(printed(), "tab2");
  // No tab starts at page 1 or below, which is a success with no output.
  EXPECT_EQ(SpoolReplayTab(dev_, -1, 1, 9, 0), 1);
  EXPECT_EQ(printed(), "");
}

TEST_F(SlotsTest, InsertionsIntoTheCurrentChannel) {
  DWORD written = 0;
  SpoolSlotWrite(dev_, kSlotDownloads, "fonts;", 6, &written);
  SpoolSlotWrite(dev_, kSlotPsProlog, "prolog;", 7, &written);
  text("head;");
  // "head;" is still in the buffer, so the insertion has to go behind it and not straight to the
  // printer.
  ASSERT_EQ(SpoolInsertDownloads(dev_), 1);
  ASSERT_EQ(SpoolInsertPsProlog(dev_, kChannelPrinter), 1);
  EXPECT_EQ(printed(), "head;fonts;prolog;");

  ASSERT_EQ(SpoolSelectChannel(dev_, kChannelPages), 1);
  // The downloads are inserted a second time, now into the pages slot, so reading them before must
  // not have removed them.
  ASSERT_EQ(SpoolInsertDownloads(dev_), 1);
  ASSERT_EQ(SpoolInsertPsProlog(dev_, kChannelPages), 1);
  SpoolSlotClose(dev_, kSlotPages);
  EXPECT_EQ(readNative(nativeSlot(kSlotPages)), "fonts;prolog;");
  // A slot never written has no file: nothing to insert.
  EXPECT_EQ(SpoolInsertOverlay(dev_), 0);
}

TEST_F(SlotsTest, FontFileInsertedAsItIs) {
  std::filesystem::create_directories(root_.path() / "drive" / "C" / "fonts");
  // Bytes above 0x7F, in a file of 10000, show that the contents pass through unconverted and
  // whole.
  const std::string font(10000, '\x80');
  std::ofstream(root_.path() / "drive" / "C" / "fonts" / "f.pcl", std::ios::binary) << font;
  text("<");
  ASSERT_EQ(SpoolInsertFontFile(dev_, "C:\\fonts\\f.pcl"), 1);
  text(">");
  EXPECT_EQ(printed(), "<" + font + ">");
  EXPECT_EQ(SpoolInsertFontFile(dev_, "C:\\fonts\\none.pcl"), 0);
}

// A space separates fields just as a comma does, so "12 Letterhead,x" already holds two separators
// and "x" is the third field. A separator at the very end gives an empty third field, which still
// counts as found.
TEST(TakeThirdField, FieldsCutAtSeparators) {
  struct Case {
    const char* value;
    bool found;
    const char* field;
  };
  const Case cases[] = {
      {"12 Letterhead,C:\\macros\\m.pcl", true, "C:\\macros\\m.pcl"},
      {"12 Letterhead,x,C:\\m.pcl", true, "x"},
      {"12,x,C:\\m.pcl,more", true, "C:\\m.pcl"},
      {"12,x,", true, ""},
      {"12,x", false, ""},
      {"12", false, ""},
  };
  for (const Case& c : cases) {
    std::string field;
    EXPECT_EQ(TakeThirdField(c.value, field), c.found) << c.value;
    // The field is compared only on success; its contents after a failure are left open.
    if (c.found) {
      EXPECT_EQ(field, c.field) << c.value;
    }
  }
}

TEST_F(SlotsTest, HostMacroOfTheOverlay) {
  std::filesystem::create_directories(root_.path() / "drive" / "C" / "macros");
  std::ofstream(root_.path() / "drive" / "C" / "macros" / "m7.pcl", std::ios::binary) << "MACRO7";
  dev_.modelName = "Model 45";
  dev_.macroNumber = 7;
  // The section is built from the model name and the key from the macro number; the third field of
  // the value is the path, after "7" and "Form".
  dev_.settings["6|HostInfo\\Model 45|Macro_7"] = "7 Form,C:\\macros\\m7.pcl,1024";
  text("<");
  ASSERT_EQ(SpoolInsertHostMacro(dev_), 1);
  text(">");
  EXPECT_EQ(printed(), "<MACRO7>");

  dev_.macroNumber = 8;  // no value for it
  EXPECT_EQ(SpoolInsertHostMacro(dev_), 0);
  dev_.macroNumber = 7;
  // Without a model name the lookup fails, even though macro 7 has a value.
  dev_.modelName.clear();
  EXPECT_EQ(SpoolInsertHostMacro(dev_), 0);
  EXPECT_EQ(printed(), "");
}

TEST_F(SlotsTest, BroadcastJobWritesNothingThroughTheSpooler) {
  SpoolSetBroadcast(dev_);
  text("whole job");
  // The flush succeeds although the printer gets nothing, as the whole output goes to the job
  // slot, which refuses direct writes in an ordinary job.
  ASSERT_EQ(SpoolFlush(dev_), 1);
  EXPECT_EQ(dev_.printer, "");
  SpoolSlotClose(dev_, kSlotJob);
  EXPECT_EQ(readNative(nativeSlot(kSlotJob)), "whole job");
}

TEST(SlotNames, UniqueAcrossProcesses) {
  pallux::testing::TempRoot root;
  // Two processes whose device contexts happen to have the same address.
  FakeDevice dev;
  dev.address = 123456;
  SpoolStartJob(dev);
  DWORD written = 0;
  // The write creates the file, and the job stays open while the helper runs, so both files exist
  // at the same time.
  ASSERT_EQ(SpoolSlotWrite(dev, kSlotPages, "parent", 6, &written), 1);
  SpoolSlotClose(dev, kSlotPages);

  const std::string command = std::string(PALLUX_OUTPUT_SLOT_HELPER) + " 123456 child";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  // The pipe is closed before the result of the read is checked, so a failed read does not leave
  // it open. The helper's exit code is nonzero if its slot write failed.
  ASSERT_EQ(::pclose(pipe), 0);
  ASSERT_TRUE(got);
  std::string childPath(line);
  // Takes off the newline that the helper prints after the path.
  childPath.pop_back();

  EXPECT_NE(childPath, dev.Output().slots[kSlotPages].path);
  // Each file must still hold its own process's text, which a shared file could not.
  EXPECT_EQ(readNative(fs::toNative(dev.Output().slots[kSlotPages].path)), "parent");
  EXPECT_EQ(readNative(fs::toNative(childPath)), "child");
  SpoolCloseJob(dev);
}

}  // namespace
}  // namespace pallux::render
