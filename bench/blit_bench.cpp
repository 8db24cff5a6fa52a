// The engine's blits: MB/s of source pixels through halftoning (a 24-bit picture onto a 1-bit
// page, enlarged twice and shrunk twice), a stretch without halftoning and a plain copy with
// colour translation.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/engine/ddi_blit.h"
#include "platform/engine/engine_objects.h"

namespace {

// Measures how fast the engine's blits take in source pixels. Bitmap owns a locked engine surface,
// paint fills the 1024 x 1024 source, and stretch or BM_CopyBitsTranslated then repeats one blit
// in the timed loop. Surfaces are made and painted before the loop, so their cost stays out of the
// figures.
struct Bitmap {
  HSURF handle;
  SURFOBJ* so;
  Bitmap(LONG width, LONG height, ULONG format) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
    so = EngLockSurface(handle);
  }
  // The lock is given back before the surface goes, as so points into it. A copied Bitmap would
  // release the same surface twice, so pass it by reference.
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(handle);
  }
};

// A photo-like 24-bit picture: smooth gradients with some noise.
void paint(const Bitmap& b) {
  // The fixed seed gives the same picture on each run, which keeps results comparable.
  std::uint32_t seed = 7;
  for (LONG y = 0; y < b.so->sizlBitmap.cy; ++y) {
    BYTE* row = static_cast<BYTE*>(b.so->pvScan0) + y * b.so->lDelta;
    for (LONG x = 0; x < b.so->sizlBitmap.cx; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top three bits of seed add noise of 0 to 7 here; the red byte takes two bits, 0 to 3.
      row[3 * x] = static_cast<BYTE>(x / 4 + (seed >> 29));
      row[3 * x + 1] = static_cast<BYTE>(y / 4);
      row[3 * x + 2] = static_cast<BYTE>((x + y) / 8 + (seed >> 30));
    }
  }
}

void stretch(benchmark::State& state, ULONG format, ULONG mode, LONG dstSide) {
  constexpr LONG kSide = 1024;
  Bitmap src(kSide, kSide, BMF_24BPP);
  paint(src);
  Bitmap dst(dstSide, dstSide, format);
  RECTL from{0, 0, kSide, kSide};
  RECTL to{0, 0, dstSide, dstSide};
  for (auto _ : state) {
    EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &to, &from, nullptr,
                  mode);
    benchmark::ClobberMemory();
  }
  // Source bytes count, whatever the destination size: 1024 * 1024 * 3 = 3145728 per iteration.
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 3);
}

void BM_HalftoneEnlarged(benchmark::State& state) {
  stretch(state, BMF_1BPP, HALFTONE, 2048);
}
void BM_HalftoneShrunk(benchmark::State& state) {
  stretch(state, BMF_1BPP, HALFTONE, 512);
}
void BM_StretchColorOnColor(benchmark::State& state) {
  stretch(state, BMF_24BPP, COLORONCOLOR, 2048);
}

void BM_CopyBitsTranslated(benchmark::State& state) {
  constexpr LONG kSide = 1024;
  Bitmap src(kSide, kSide, BMF_24BPP);
  paint(src);
  Bitmap dst(kSide, kSide, BMF_8BPP);
  RECTL to{0, 0, kSide, kSide};
  POINTL at{0, 0};
  for (auto _ : state) {
    EngCopyBits(dst.so, src.so, nullptr, nullptr, &to, &at);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSide * kSide * 3);
}

BENCHMARK(BM_HalftoneEnlarged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftoneShrunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchColorOnColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBitsTranslated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
