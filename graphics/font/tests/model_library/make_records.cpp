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
            write(folder, "short.bin", broken);
  return ok ? 0 : 1;
}
