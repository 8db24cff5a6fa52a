// The process-wide cache of model descriptions: reuse while the configuration number stays,
// reload when it changes, defaults for what the description does not give.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "graphics/core/phd_load.h"
#include "graphics/core/tests/core_fixture.h"

namespace pallux::render {
namespace {

// Checks how ModelDescGet decides between handing out a cached description and loading a new one,
// mainly by comparing record addresses. A test sets up a printer through the fixture, usually
// writes "Cfg" under "LogicalPrinter", and then asks for the description by printer name; the last
// argument forces a fresh load. The records come back as shared pointers, so a replaced record
// lives on for whoever still holds it. Two further tests use the same entry point to check default
// values and the reading of untidy text, and one calls it from several threads.
class ModelCacheTest : public testing::CoreTest {};

TEST_F(ModelCacheTest, SameConfigurationNumberReusesTheRecordEvenWhenTheFileChanged) {
  // The process id in the name keeps test processes that run side by side from overwriting each
  // other's file.
  std::filesystem::path file = std::filesystem::temp_directory_path() /
                               ("pallux-cache-" + std::to_string(::getpid()) + ".phd");
  const std::string papers =
      "[Paper]\n1=Letter;8500,11000\n5=Legal;8500,14000\n9=A4;8268,11693\n11=A5;5827,8268\n";
  std::ofstream(file) << papers;
  HANDLE printer = addPrinter("Desk", file.string());
  setDword(printer, "LogicalPrinter", "Cfg", 7);
  auto first = ModelDescGet(printer, "Desk", false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->configNumber, 7u);
  EXPECT_EQ(first->papers.count, 4u);

  // The fifth paper is the witness: a description read after this write has 5 papers, one from the
  // cache still has 4.
  std::ofstream(file) << papers << "13=B5;7165,10118\n";  // not read again
  auto again = ModelDescGet(printer, "Desk", false);
  EXPECT_EQ(again.get(), first.get());

  setDword(printer, "LogicalPrinter", "Cfg", 8);
  auto reloaded = ModelDescGet(printer, "Desk", false);
  ASSERT_TRUE(reloaded);
  // The address test is meaningful because first is still held: its memory cannot have been given
  // to the new record.
  EXPECT_NE(reloaded.get(), first.get());
  EXPECT_EQ(reloaded->configNumber, 8u);
  EXPECT_EQ(reloaded->papers.count, 5u);
  // The job that holds the old record keeps it whole.
  EXPECT_EQ(first->papers.count, 4u);
  EXPECT_EQ(first->configNumber, 7u);
  // The lookup by name alone must yield the record of number 8, so the reload has replaced the
  // entry and not added a second one beside it.
  EXPECT_EQ(ModelDescCacheFind("Desk").get(), reloaded.get());

  // The number is still 8 here, so only the force argument can account for a new record.
  auto forced = ModelDescGet(printer, "Desk", true);
  EXPECT_NE(forced.get(), reloaded.get());
  std::filesystem::remove(file);
}

// No "Cfg" value is written, so there is no number to compare; the record carries 0, and that 0
// must not count as a match on the next call.
TEST_F(ModelCacheTest, UnreadableConfigurationNumberLoadsAfreshEveryTime) {
  HANDLE printer = addModelPrinter("Desk", "PX-1000");
  auto first = ModelDescGet(printer, "Desk", false);
  auto second = ModelDescGet(printer, "Desk", false);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(second->configNumber, 0u);
}

TEST_F(ModelCacheTest, NamesAreCachedExactly) {
  HANDLE printer = addModelPrinter("Desk", "PX-1000");
  setDword(printer, "LogicalPrinter", "Cfg", 1);
  auto upper = ModelDescGet(printer, "Desk", false);
  // Same handle and same number 1 as the call before, so only the spelling of the name can keep
  // the two records apart.
  auto lower = ModelDescGet(printer, "desk", false);
  EXPECT_NE(upper.get(), lower.get());
  EXPECT_STREQ(lower->printerName, "desk");
  EXPECT_EQ(ModelDescGet(printer, nullptr, false), nullptr);
}

TEST_F(ModelCacheTest, DefaultsFillWhatTheDescriptionLacks) {
  HANDLE printer = addPrinterWithText("Bare", "[General]\nModelID=9\n");
  auto m = ModelDescGet(printer, "Bare", false);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->papers.count, 2u);
  EXPECT_STREQ(m->papers[0].name, "Letter");
  EXPECT_EQ(m->papers[0].code, 1);
  EXPECT_EQ(m->papers[0].ps.width, 8500);
  EXPECT_EQ(m->papers[0].pcl5.height, 11000);
  EXPECT_EQ(m->papers[0].pclxl.left, 200);
  EXPECT_STREQ(m->papers[1].name, "A4");
  EXPECT_EQ(m->papers[1].code, 9);
  // The built-in A4 is 8267 by 11692, one less each way than the 8268 by 11693 written in the
  // description texts of these tests, which tells a default from a value that was read.
  EXPECT_EQ(m->papers[1].ps.width, 8267);
  EXPECT_EQ(m->papers[1].ps.height, 11692);
  EXPECT_EQ(m->papers[1].pcl5.bottom, 200);
  ASSERT_EQ(m->resolutions.count, 1u);
  EXPECT_EQ(m->resolutions[0].number, 1);
  EXPECT_EQ(m->resolutions[0].xdpi, 600);
  // 0x800000 is 8388608 bytes, 8 MB; without a [Memory] section the installed size and both
  // derived sizes take this value.
  EXPECT_EQ(m->installedMemory, 0x800000u);
  EXPECT_EQ(m->memorySize1, 0x800000u);
  EXPECT_EQ(m->memorySize2, 0x800000u);
  EXPECT_TRUE(m->loadedParts &
              (kPartPaper | kPartResolution | kPartMemory | kPartMemorySize1 | kPartMemorySize2));
}

TEST_F(ModelCacheTest, ParallelGetsOfSeveralPrintersAgree) {
  std::vector<HANDLE> printers;
  const char* models[] = {"PX-1000", "PX-5200", "PX-7600PS"};
  for (int i = 0; i < 3; ++i) {
    printers.push_back(addModelPrinter("P" + std::to_string(i), models[i]));
    setDword(printers.back(), "LogicalPrinter", "Cfg", 1);
  }
  // The workers only count mismatches, and the check runs after the joins on the main thread.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        // Threads start on different printers and move on each round: thread 0 visits 0, 1, 2, 0,
        // 1 and thread 5 visits 2, 0, 1, 2, 0. Their last round forces a reload, so lookups and
        // replacements of the same entry can overlap.
        int i = (t + round) % 3;
        auto m = ModelDescGet(printers[static_cast<std::size_t>(i)],
                              ("P" + std::to_string(i)).c_str(), round == 4);
        const int expected[] = {45, 92, 70};
        if (!m || m->modelNumber != expected[i]) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// A description file with odd but readable content loads as cfgstore reads it: names and values
// trimmed, one pair of quotes dropped, the first of duplicate keys and sections, keys without a
// value or with an empty one as missing, over-long keys passed over, sections missing as a
// whole. The printer name keeps its blanks.
TEST_F(ModelCacheTest, OddDescriptionFileLoadsAsCfgstoreReadsIt) {
  // Line ends are mixed on purpose, and the key of 300 digits is joined in from a separate string.
  const std::string odd =
      std::string(
          "; odd but readable: blanks, quotes, duplicates, keys without values, missing parts\r\n"
          "[ General ]\r\n"
          "FormatVersion = \"3.07\"\r\n"
          "ModelID=\r\n"
          "ModelSubID =   z  \r\n"
          "ModelSubID=y\r\n"
          "\r\n"
          "[PDL]\n"
          "1 = PCL5E\n"
          "2=\n"
          "3=!@#$%^&*()\n"
          "[Paper]\r\n"
          "1=Letter;8500,11000;250,250,250,250\r\n"
          "1=Duplicate;1,1;1,1,1,1\r\n"
          "   9  =  A4;8268,11693;250,250,250,250   \r\n"
          "Bare\r\n"
          "=NoKey;1000,2000;1,1,1,1\r\n") +
      std::string(300, '7') +
      "=TooLong;1000,2000;1,1,1,1\r\n"
      "11='A5;5827,8268;250,250,250,250'\r\n"
      "[paper]\r\n"
      "5=Legal;8500,14000;250,250,250,250\r\n"
      "[Resolution]\r\n"
      "1=600\r\n"
      "2=0\r\n"
      "3=abc\r\n"
      "4 = 1200 \r\n"
      "[Memory]\r\n"
      "Installed=0x20\r\n"
      "1=32,2097152,1048576\r\n"
      "[Features]\r\n"
      "Duplex = 2\r\n"
      "EnvelopRotate=\r\n"
      "Mop=1 ; not a comment\r\n"
      "Note=-1\r\n"
      "[Graphics]\r\n"
      "PrioritizePaperSource=\"1\"\r\n"
      "P-Kaz=\r\n";
  HANDLE printer = addPrinterWithText("  Front  Desk ", odd);
  setDword(printer, "LogicalPrinter", "Cfg", 3);
  auto m = ModelDescGet(printer, "  Front  Desk ", false);
  ASSERT_TRUE(m);
  EXPECT_STREQ(m->printerName, "  Front  Desk ");
  EXPECT_EQ(m->configNumber, 3u);
  EXPECT_EQ(ModelDescGet(printer, "  Front  Desk ", false).get(), m.get());
  // The name without its outer blanks is a different key, so the cache has nothing for it.
  EXPECT_EQ(ModelDescCacheFind("Front  Desk"), nullptr);

  EXPECT_EQ(m->formatMajor, 3);
  EXPECT_EQ(m->formatMinor, 7);
  EXPECT_EQ(m->modelNumber, 0);
  // The first ModelSubID wins over the later "y", is trimmed, and is stored as the character's
  // code.
  EXPECT_EQ(m->modelSubNumber, 'z');
  EXPECT_EQ(m->supportedPdl, 0x000C);  // the empty entry adds nothing, the marker is no value
  EXPECT_EQ(m->selectedPdl, kPdlWordPcl);
  // The repeated key 1 still makes a second entry, but its value is looked up by key and gives the
  // first line again: Letter twice, "Duplicate" nowhere. Legal is absent because [paper] counts as
  // a repeat of [Paper].
  std::vector<std::pair<int, std::string>> papers;
  for (const PaperRecord& p : m->papers) papers.emplace_back(p.code, p.name);
  EXPECT_EQ(papers, (std::vector<std::pair<int, std::string>>{
                        {1, "Letter"}, {1, "Letter"}, {9, "A4"}, {11, "A5"}}));
  EXPECT_EQ(m->papers[2].ps.height, 11693);
  std::vector<std::pair<int, int>> resolutions;
  for (const ResolutionEntry& r : m->resolutions) resolutions.emplace_back(r.number, r.xdpi);
  // Entries 2 and 3 have no positive number as value and are dropped; the others keep their own
  // numbers, 1 and 4, and are not renumbered.
  EXPECT_EQ(resolutions, (std::vector<std::pair<int, int>>{{1, 600}, {4, 1200}}));
  EXPECT_EQ(m->installedMemory, 32u << 20);  // "0x20"
  EXPECT_EQ(m->memorySize1, 2097152u);
  EXPECT_EQ(m->memorySize2, 1048576u);
  EXPECT_EQ(m->trays.count, 0u);
  EXPECT_EQ(m->bins.count, 0u);
  EXPECT_EQ(m->envelopeRotation, 90);  // empty: missing
  // "Mop" reads its leading number; "Note" of -1 reads as missing and leaves its bit.
  EXPECT_EQ(m->features, kFeatDuplex | kFeatMop);
  EXPECT_TRUE(m->featuresRead & kFeatNote);
  EXPECT_EQ(m->graphicsPrefs, kPrefPaperSource);  // quoted "1"
  EXPECT_EQ(m->loadedParts, kPartIdentity | kPartInstallableOptions | kPartPdl |
                                kPartLogicalPrinter | kPartMemory | kPartMemorySize1 |
                                kPartMemorySize2 | kPartResolution | kPartPaper);
}

}  // namespace
}  // namespace pallux::render
