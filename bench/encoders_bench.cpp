// Throughput of the driver's encoders (MB/s of input) beside memcpy of the same buffer; the
// "memcpy_ratio" counter is how many times slower than memcpy each encoder is.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "graphics/image/image.h"
#include "graphics/output/encoders.h"

namespace {

using pallux::render::EncAscii85;
using pallux::render::EncAsciiHex;
using pallux::render::EncRunLength;
using pallux::render::HpglEncodeNumber;
using pallux::render::PjlEscapeAttr;
using Clock = std::chrono::steady_clock;

constexpr int kInputSize = 1 << 20;

// Image-like input: runs, noise and zero stretches.
const std::vector<BYTE>& input() {
  static const std::vector<BYTE> data = [] {
    std::vector<BYTE> d(kInputSize);
    std::uint32_t seed = 1;
    for (int i = 0; i < kInputSize; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int phase = (i / 4096) % 3;
      d[static_cast<std::size_t>(i)] = phase == 0   ? static_cast<BYTE>(seed >> 16)
                                       : phase == 1 ? BYTE{0}
                                                    : BYTE(i / 64);
    }
    return d;
  }();
  return data;
}

// Seconds memcpy takes for the input, best of several runs.
double memcpySeconds() {
  static const double seconds = [] {
    std::vector<BYTE> out(kInputSize);
    double best = 1e9;
    for (int r = 0; r < 50; ++r) {
      const auto start = Clock::now();
      std::memcpy(out.data(), input().data(), kInputSize);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
  }();
  return seconds;
}

// Runs one pass over the input per iteration, timed by hand, and reports MB/s and the ratio.
template <typename Pass>
void run(benchmark::State& state, Pass pass) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    pass();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double perPass = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kInputSize);
  state.counters["MB/s"] = kInputSize / perPass / 1e6;
  state.counters["memcpy_MB/s"] = kInputSize / memcpySeconds() / 1e6;
  state.counters["memcpy_ratio"] = perPass / memcpySeconds();
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> out(kInputSize);
  run(state, [&] {
    std::memcpy(out.data(), input().data(), kInputSize);
    benchmark::DoNotOptimize(out.data());
  });
}

// The hex and ASCII85 writers encode pieces into a small scratch, as the output writer does.
void BM_AsciiHex(benchmark::State& state) {
  char scratch[2200];
  run(state, [&] {
    for (int i = 0; i < kInputSize; i += 1024) {
      benchmark::DoNotOptimize(EncAsciiHex(input().data() + i, 1024, scratch, sizeof scratch));
    }
  });
}

void BM_Ascii85(benchmark::State& state) {
  char scratch[2200];
  run(state, [&] {
    int i = 0;
    for (; i + 1596 <= kInputSize; i += 1596)
      benchmark::DoNotOptimize(EncAscii85(input().data() + i, 1596, scratch, sizeof scratch));
    benchmark::DoNotOptimize(
        EncAscii85(input().data() + i, kInputSize - i, scratch, sizeof scratch));
  });
}

void BM_RunLength(benchmark::State& state) {
  std::vector<BYTE> out(kInputSize + kInputSize / 128 + 2);
  run(state, [&] {
    benchmark::DoNotOptimize(
        EncRunLength(input().data(), kInputSize, out.data(), static_cast<int>(out.size()), true));
  });
}

// The PCL raster row coders on rows of 600 dots per inch across a letter page (640 bytes a row of
// one bit per pixel): PackBits, and delta row against the row before.
constexpr int kRowBytes = 640;

void BM_PackBits(benchmark::State& state) {
  std::vector<BYTE> out(kRowBytes + kRowBytes / 128 + 2);
  run(state, [&] {
    for (int i = 0; i + kRowBytes <= kInputSize; i += kRowBytes)
      benchmark::DoNotOptimize(
          pallux::render::RasterCompressPackBits(kRowBytes, input().data() + i, out.data()));
  });
}

void BM_DeltaRow(benchmark::State& state) {
  std::vector<BYTE> out(2 * kRowBytes + 8);
  std::vector<BYTE> seed(kRowBytes);
  run(state, [&] {
    for (int i = 0; i + kRowBytes <= kInputSize; i += kRowBytes)
      benchmark::DoNotOptimize(pallux::render::RasterCompressDeltaRow(kRowBytes, input().data() + i,
                                                                      seed.data(), out.data()));
  });
}

// HP-GL/2 numbers: the input read as 32-bit coordinates.
void BM_HpglNumbers(benchmark::State& state) {
  char out[8];
  run(state, [&] {
    const BYTE* p = input().data();
    for (int i = 0; i + 4 <= kInputSize; i += 4) {
      LONG v;
      std::memcpy(&v, p + i, 4);
      benchmark::DoNotOptimize(HpglEncodeNumber(v >> 12, out));
    }
  });
}

void BM_PjlEscape(benchmark::State& state) {
  std::vector<char> out(static_cast<std::size_t>(kInputSize) * 3);
  run(state, [&] {
    benchmark::DoNotOptimize(PjlEscapeAttr(reinterpret_cast<const char*>(input().data()),
                                           kInputSize, out.data(), static_cast<int>(out.size())));
  });
}

BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsciiHex)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ascii85)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunLength)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackBits)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeltaRow)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HpglNumbers)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PjlEscape)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
