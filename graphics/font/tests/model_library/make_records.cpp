// Writes the test model library's font metric records into the folder given.
#include <cstdio>
#include <fstream>
#include <string>

#include "graphics/font/tests/font_record_builder.h"

using namespace pallux::render::testing;

namespace {

bool write(const std::string& folder, const char* name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// An East Asian glyph set as the model libraries carry it: four 32-bit words (size, flags,
// glyph count, run count), runs of (first character, glyph count, 32-bit reference), then each
// run's 32-bit glyph handles in run order.
std::vector<std::uint8_t> glyphSet(
    const std::vector<std::pair<char16_t, std::vector<std::uint32_t>>>& runs) {
  std::vector<std::uint8_t> out;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  std::uint32_t glyphs = 0;
  for (const auto& r : runs) glyphs += static_cast<std::uint32_t>(r.second.size());
  put32(static_cast<std::uint32_t>(16 + 8 * runs.size() + 4 * glyphs));
  put32(4);  // 16-bit handles
  put32(glyphs);
  put32(static_cast<std::uint32_t>(runs.size()));
  for (const auto& r : runs) {
    put16(r.first);
    put16(static_cast<std::uint16_t>(r.second.size()));
    put32(0);
  }
  for (const auto& r : runs)
    for (std::uint32_t g : r.second) put32(g);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::uint8_t> broken = BuildRecord(ModelTimes());
  broken.resize(100);  // a resource too short for a record
  bool ok = write(folder, "times.bin", BuildRecord(ModelTimes())) &&
            write(folder, "courier.bin", BuildRecord(ModelCourier())) &&
            write(folder, "bookman.bin", BuildRecord(ModelBookman())) &&
            write(folder, "helvetica.bin", BuildRecord(ModelHelvetica())) &&
            write(folder, "short.bin", broken) &&
            write(folder, "sjis_set.bin",
                  glyphSet({{u'\u3042', {0x82A0, 0x82A1, 0x82A2}}, {u'\u4E00', {0x88EA}}})) &&
            write(folder, "gb_set.bin", glyphSet({{u'\u4E00', {0xD2BB}}}));
  return ok ? 0 : 1;
}
