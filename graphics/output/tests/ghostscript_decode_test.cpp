// The ASCII85 and RunLength output decodes back to the input through Ghostscript's own filters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_device.h"
#include "graphics/output/encoders.h"
#include "graphics/output/writer.h"
#include "tests/support/temp_root.h"

namespace pallux::render {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::filesystem::path& path, const std::string& data) {
  // The temporary stream closes at the end of the statement, so the file is complete before
  // Ghostscript reads it.
  std::ofstream(path, std::ios::binary) << data;
}

// Mixed data: noise, runs of every length around the limits, zero groups and odd tails.
std::string sampleData() {
  std::string data;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
    return static_cast<char>(seed >> 16);
  };
  for (int block = 0; block < 60; ++block) {
    for (int i = 0; i < 700 + block * 13; ++i) data += next();
    // Runs grow from 0 to 295 bytes in steps of 5, passing the 128 bytes that one RunLength run
    // can hold.
    data.append(static_cast<std::size_t>(block * 5 % 300), static_cast<char>(block));
    // Adds 0 to 16 zero bytes, always whole groups of four, though where they fall against the
    // encoder's groups depends on what came before.
    data.append(static_cast<std::size_t>(4 * (block % 5)), '\0');
    data.append(static_cast<std::size_t>(block % 3), 'x');
  }
  return data;
}

// Decodes the file with the named filter into out.bin and gives the result.
std::string decode(const std::filesystem::path& dir, const char* file, const char* filter) {
  const std::filesystem::path out = dir / "out.bin";
  // Removed first, so that a failed run cannot pass off an earlier result as its own.
  std::filesystem::remove(out);
  // The loop writes each piece before it tests the flag from readstring: at the end of the data
  // that flag is false, but the last short piece still has to go out. -dNOSAFER lets the program
  // open the two files by path.
  const std::string program = "/in (" + (dir / file).string() + ") (r) file /" + filter +
                              " filter def /out (" + out.string() +
                              ") (w) file def /buf 4096 string def "
                              "{ in buf readstring exch out exch writestring not { exit } if } "
                              "loop out closefile quit";
  const std::string command = "gs -q -dNODISPLAY -dNOSAFER -dBATCH -c \"" + program + "\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return readFile(out);
}

class GhostscriptDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a working gs command the tests are skipped, not failed.
    if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
  }
  pallux::testing::TempRoot root_;
};

TEST_F(GhostscriptDecode, Ascii85StreamOfManyWrites) {
  const std::string data = sampleData();
  testing::FakeDevice dev;
  // Odd write sizes keep a carry between writes and cross the 1596-byte pieces.
  const int sizes[] = {1, 3, 2, 1597, 4, 5000, 7, 1596, 9999};
  std::size_t done = 0;
  for (int i = 0; done < data.size(); ++i) {
    // The last write is cut to what is left of the data.
    const std::size_t n = std::min<std::size_t>(sizes[i % 9], data.size() - done);
    OutWrite(dev, kOutAscii85, static_cast<int>(n), data.data() + done);
    done += n;
  }
  // The end marker also encodes the one to three bytes that may still be carried, so it has to
  // come before the flush.
  OutWrite(dev, kOutAscii85End, 0, nullptr);
  ASSERT_EQ(SpoolFlush(dev), 1);
  writeFile(root_.path() / "data.a85", dev.printer);
  const std::string decoded = decode(root_.path(), "data.a85", "ASCII85Decode");
  EXPECT_EQ(decoded.size(), data.size());
  // Compared as a bool to keep the binary data out of the failure message.
  EXPECT_TRUE(decoded == data);
}

TEST_F(GhostscriptDecode, RunLengthWithEndMarker) {
  const std::string data = sampleData();
  // Room for the worst case, with no runs at all: a length byte for each 128 bytes, one more for a
  // last short piece, and the end marker.
  std::vector<BYTE> out(data.size() + data.size() / 128 + 2);
  const int n =
      EncRunLength(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()),
                   out.data(), static_cast<int>(out.size()), true);
  ASSERT_GT(n, 0);
  writeFile(root_.path() / "data.rle",
            std::string(reinterpret_cast<char*>(out.data()), static_cast<std::size_t>(n)));
  const std::string decoded = decode(root_.path(), "data.rle", "RunLengthDecode");
  EXPECT_EQ(decoded.size(), data.size());
  EXPECT_TRUE(decoded == data);
}

}  // namespace
}  // namespace pallux::render
