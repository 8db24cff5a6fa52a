/*
 * Colours and ink levels take separate ways to black and white here. GammaTableLoad fills the
 * context's 256-byte tone table, which has to happen before RgbToGray or the gray pattern cell can
 * give meaningful levels. The dither does not use that table: DitherTo1bpp takes finished ink
 * levels, has StageInkRow rearrange each row for byte comparisons and DitherStagedRow compare it
 * with one matrix row. The two staged-row functions keep no state, so a caller using them directly
 * must advance the phase itself, while DitherTo1bpp keeps it in the context.
 */
#include "graphics/gray/gray.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/core/cfgstore_api.h"
#include "graphics/core/pdev.h"
#include "platform/base/muldiv.h"

namespace pallux::render {

namespace {

// Thresholds for ink levels: a dot turns black where the level is greater than the entry, so level
// 0 leaves every dot white.
constexpr BYTE kDitherMatrix[16][16] = {
    {25, 105, 233, 214, 243, 115, 43, 11, 27, 107, 235, 215, 241, 113, 41, 9},
    {73, 153, 182, 134, 198, 171, 91, 59, 75, 155, 183, 135, 199, 169, 89, 57},
    {185, 150, 70, 54, 86, 166, 203, 139, 187, 151, 71, 55, 87, 167, 201, 137},
    {230, 102, 22, 6, 38, 126, 254, 219, 231, 103, 23, 7, 39, 127, 255, 217},
    {246, 118, 46, 14, 30, 110, 238, 208, 247, 119, 47, 15, 31, 111, 239, 210},
    {194, 174, 94, 62, 78, 158, 176, 128, 192, 175, 95, 63, 79, 159, 178, 130},
    {82, 162, 206, 142, 190, 144, 64, 48, 80, 160, 207, 143, 191, 146, 66, 50},
    {34, 122, 250, 222, 224, 96, 16, 0, 32, 120, 248, 223, 226, 98, 18, 2},
    {26, 106, 234, 213, 240, 112, 40, 8, 24, 104, 232, 212, 242, 114, 42, 10},
    {74, 154, 181, 133, 197, 168, 88, 56, 72, 152, 180, 132, 196, 170, 90, 58},
    {186, 149, 69, 53, 85, 165, 200, 136, 184, 148, 68, 52, 84, 164, 202, 138},
    {229, 101, 21, 5, 37, 125, 253, 216, 228, 100, 20, 4, 36, 124, 252, 218},
    {245, 117, 45, 13, 29, 109, 237, 211, 244, 116, 44, 12, 28, 108, 236, 209},
    {193, 173, 93, 61, 77, 157, 179, 131, 195, 172, 92, 60, 76, 156, 177, 129},
    {81, 161, 205, 141, 189, 147, 67, 51, 83, 163, 204, 140, 188, 145, 65, 49},
    {33, 121, 249, 221, 227, 99, 19, 3, 35, 123, 251, 220, 225, 97, 17, 1},
};

// Indexed [x][y], column first. The entries run from 0 to 63 and are compared with a level from 0
// to 64, so level 0 sets the whole cell to 1 and level 64 none of it.
constexpr std::int16_t kPatternThresholds[8][8] = {
    {26, 22, 24, 30, 37, 41, 39, 33}, {8, 6, 4, 18, 55, 57, 59, 45},
    {10, 0, 2, 20, 53, 63, 61, 43},   {16, 12, 14, 28, 47, 51, 49, 35},
    {36, 40, 38, 32, 27, 23, 25, 31}, {54, 56, 58, 44, 9, 7, 5, 19},
    {52, 62, 60, 42, 11, 1, 3, 21},   {46, 50, 48, 34, 17, 13, 15, 29},
};

// The matrix's rows in the order and form of a staged ink row: each run of 8 reversed (the
// first pixel lands in the most significant bit of a comparison mask) and moved by 128 (a
// signed comparison of the moved bytes is the unsigned one).
struct StagedThresholds {
  // i ^ 7 mirrors the index inside its run of 8: value[0][0] comes from column 7, whose 11 is
  // stored as 11 ^ 0x80 = 139. StageInkRow must apply the same two changes to the levels, or the
  // comparison goes wrong.
  BYTE value[16][16] = {};
  constexpr StagedThresholds() {
    for (int r = 0; r < 16; ++r)
      for (int i = 0; i < 16; ++i) value[r][i] = static_cast<BYTE>(kDitherMatrix[r][i ^ 7] ^ 0x80);
  }
};
constexpr StagedThresholds kStagedThresholds;

#if defined(__x86_64__)
// Sixty-four, then thirty-two dots at a time where the processor has the wider comparisons: the
// bytes of `out` done, a multiple of 4.
__attribute__((target("avx2"))) LONG ditherThirtyTwo(const BYTE* staged, LONG bytes,
                                                     const BYTE* limits, BYTE* out) {
  // The 16 thresholds are repeated in both halves of the register, as the matrix repeats every 16
  // dots.
  const __m256i t =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limits)));
  LONG i = 0;
  // i counts output bytes, each made from 8 staged bytes, so a step of 8 consumes 64 of them.
  for (; i + 8 <= bytes; i += 8) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(staged + 8 * i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(staged + 8 * i + 32));
    const auto lowBlack =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(low, t)));
    const auto highBlack =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(high, t)));
    // The comparison marks black dots; inverting gives 1 for white. The low half must hold the
    // first 32 dots, because the little-endian copy writes its bytes first.
    const std::uint64_t white = ~(lowBlack | std::uint64_t{highBlack} << 32);
    std::memcpy(out + i, &white, sizeof white);
  }
  for (; i + 4 <= bytes; i += 4) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(staged + 8 * i));
    const auto white = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(in, t)));
    std::memcpy(out + i, &white, sizeof white);
  }
  // Being a multiple of 4, i is even, so the caller's 16-dot loop resumes at the first threshold
  // column.
  return i;
}

// Asked once and kept. ditherThirtyTwo may run only when this is true, since a processor without
// AVX2 cannot execute it.
bool wideDither() {
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}
#endif

// The exponent below 1 lifts the middle tones and leaves the ends fixed: 0 stays 0, 128 becomes
// 146, 255 stays 255.
struct Curves {
  std::array<BYTE, 256> power{};
  std::array<BYTE, 256> identity{};
  Curves() {
    for (int i = 0; i < 256; ++i) {
      power[static_cast<std::size_t>(i)] =
          static_cast<BYTE>(std::floor(255.0 * std::pow(i / 255.0, 0.8075) + 0.5));
      identity[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
    }
  }
};

// Built on the first call and kept for the life of the program, so the pointers handed out stay
// valid.
const Curves& curves() {
  static const Curves c;
  return c;
}

// The printer-data key of the job's language.
const char* languageKey(WORD pdl) {
  // The PostScript bit is tested first and wins if both bits are set.
  if ((pdl & kPdlWordPs) != 0) return "Postscript";
  if ((pdl & kPdlWordPclXl) != 0) return "PCL XL";
  return "PCL";
}

}  // namespace

const BYTE* GammaPowerCurve() {
  return curves().power.data();
}

const BYTE* GammaIdentityCurve() {
  return curves().identity.data();
}

void GammaTableLoad(PDEV* pdev, WORD pdl) {
  if (pdev == nullptr) return;
  const bool ps = (pdl & kPdlWordPs) != 0;
  // This road never reads the printer data.
  if (ps && pdev->settings.priv.GammaFromPrinterData == 0) {
    const bool grayPriority =
        pdev->model && (pdev->model->graphicsPrefs & kPrefGrayScaleImage) != 0;
    std::memcpy(pdev->gammaTable, grayPriority ? GammaIdentityCurve() : GammaPowerCurve(), 256);
    return;
  }
  const CfgStoreApi* db = CfgStore();
  BYTE table[256];
  DWORD size = sizeof table;
  // A missing store, a failed read or a table of another size falls through to the power curve.
  // Reading into a local buffer keeps a partial result out of the context.
  if (db != nullptr &&
      db->GetData(pdev->printer, DB_STORE_PRINTER, "GammaCorrectionTable", languageKey(pdl), table,
                  &size) == 0 &&
      size == sizeof table) {
    std::memcpy(pdev->gammaTable, table, sizeof table);
    return;
  }
  std::memcpy(pdev->gammaTable, GammaPowerCurve(), 256);
}

BYTE RgbToGray(const PDEV* pdev, BYTE red, BYTE green, BYTE blue) {
  // The weights add up to 100, so the index stays within 0 to 255; pure red gives 30 * 255 / 100 =
  // 76.
  return pdev->gammaTable[(30 * red + 59 * green + 11 * blue) / 100];
}

BOOL DitherTo1bpp(PDEV* pdev, GrayBlock* in) {
  if (pdev == nullptr || in == nullptr) return FALSE;
  GrayBlock& block = *in;
  // A block that is already dithered is left alone and does not move the phase.
  if (block.bits == nullptr || block.bitsPerPixel != 8) return TRUE;
  if (block.height >= 16) pdev->ditherPhase = 0;
  // Each row staged and dithered as an enlarged picture's rows are, its dots turned to black as 1
  // and written over the row's start (the staged copy keeps the levels).
  std::vector<BYTE> levels(StagedInkBytes(block.width), 0);
  std::vector<BYTE> staged(levels.size());
  const LONG bytes = (block.width + 7) / 8;
  for (LONG i = 0; i < block.height; ++i) {
    BYTE* row = block.bits + static_cast<std::ptrdiff_t>(i) * block.stride;
    // Only the pixels are copied, so the padding stays 0: at width 10 the last 6 of the 16 bytes
    // are never written. The copy also frees the row to receive the output.
    std::memcpy(levels.data(), row, static_cast<std::size_t>(block.width));
    StageInkRow(levels.data(), block.width, staged.data());
    DitherStagedRow(staged.data(), block.width, static_cast<unsigned>(i + pdev->ditherPhase), row);
    // The padding dots came out as white 1 bits, so after the inversion they are 0.
    for (LONG j = 0; j < bytes; ++j) row[j] = static_cast<BYTE>(~row[j]);
  }
  block.bitsPerPixel = 1;
  // The next band resumes at the following matrix row: two bands of 10 rows starting at phase 0
  // leave it at 10, then at 20 % 16 = 4.
  pdev->ditherPhase = static_cast<WORD>((pdev->ditherPhase + block.height) % 16);
  return TRUE;
}

void StageInkRow(const BYTE* levels, LONG width, BYTE* staged) {
  // Each run of 8 turned round and moved by 128.
  const std::size_t bytes = StagedInkBytes(width);
  for (std::size_t i = 0; i < bytes; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, levels + i, sizeof eight);
    // Pixel x lands at x ^ 7: a level of 200 at pixel 2 becomes 200 ^ 0x80 = 72 at byte 5.
    eight = __builtin_bswap64(eight) ^ 0x8080808080808080u;
    std::memcpy(staged + i, &eight, sizeof eight);
  }
}

// The loops share i, each taking up where the one before stopped, and must yield identical bits.
// Their wide reads rely on `staged` being padded to a multiple of 16 bytes. With SSE2 nothing is
// left for the final loop.
void DitherStagedRow(const BYTE* staged, LONG width, unsigned phase, BYTE* out) {
  const BYTE* limits = kStagedThresholds.value[phase % 16];
  const LONG bytes = (width + 7) / 8;
  LONG i = 0;
#if defined(__x86_64__)
  if (wideDither()) i = ditherThirtyTwo(staged, bytes, limits, out);
#endif
#if defined(__SSE2__)
  // Sixteen dots at a time; the mask's low byte is the first eight dots, first dot highest.
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(limits));
  for (; i + 2 <= bytes; i += 2) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(staged + 8 * i));
    const auto white = static_cast<std::uint16_t>(~_mm_movemask_epi8(_mm_cmpgt_epi8(in, t)));
    std::memcpy(out + i, &white, sizeof white);
  }
  // A last eight dots alone: the staged row holds the sixteen whose first they are.
  if (i < bytes) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(staged + 8 * i));
    out[i] = static_cast<BYTE>(~_mm_movemask_epi8(_mm_cmpgt_epi8(in, t)));
    ++i;
  }
#endif
  for (; i < bytes; ++i) {
    const BYTE* in = staged + 8 * i;
    // Even output bytes use threshold columns 0 to 7, odd ones 8 to 15. As both runs are mirrored,
    // k = 7 is the first pixel and sets the top bit.
    const BYTE* t = limits + 8 * (i & 1);
    unsigned white = 0;
    for (int k = 0; k < 8; ++k)
      white |=
          static_cast<unsigned>(static_cast<signed char>(in[k]) <= static_cast<signed char>(t[k]))
          << k;
    out[i] = static_cast<BYTE>(white);
  }
}

int MakeGrayPattern8x8(const PDEV* pdev, DWORD color, SIZEL* outSize, BYTE* cell,
                       DWORD* bufferSize) {
  if (cell == nullptr || bufferSize == nullptr || *bufferSize < kGrayPatternBytes) {
    if (bufferSize != nullptr) *bufferSize = kGrayPatternBytes;
    return 0;
  }
  const BYTE gray = RgbToGray(pdev, static_cast<BYTE>(color), static_cast<BYTE>(color >> 8),
                              static_cast<BYTE>(color >> 16));
  // Scales the gray to 0 to 64: 128 gives 32, and the 32 thresholds from 32 up then set half the
  // cell.
  const int level = MulDiv(gray, 64, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) cell[8 * y + x] = kPatternThresholds[x][y] >= level ? 1 : 0;
  if (outSize != nullptr) *outSize = SIZEL{8, 8};
  return 1;
}

}  // namespace pallux::render
