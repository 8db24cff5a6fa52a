// The PCL raster row coders: which method suits a row, PackBits (method 2) and delta row
// (method 3).
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/image/image.h"
#include "graphics/image/image_private.h"

namespace pallux::render {

int RasterChooseCompression(const BYTE* row, int n, const BYTE* seed, int seedLength) {
  if (row == nullptr || n <= 0) return 0;
  int sameAsSeed = 0;
  int sameAsLeft = 0;
  for (int i = 0; i < n; ++i) {
    if (seed != nullptr && i < seedLength && row[i] == seed[i]) ++sameAsSeed;
    if (i > 0 && row[i] == row[i - 1]) ++sameAsLeft;
  }
  if (sameAsLeft > sameAsSeed) return sameAsLeft > n / 3 ? 2 : 0;
  return sameAsSeed > n / 3 ? 3 : 0;
}

namespace {

// The first position from `from` on, below `limit`, whose byte is not `value`; `limit` when
// there is none. The row has `n` bytes, which may be read past `limit`.
int runEnd(const BYTE* row, int n, int from, int limit, BYTE value) {
  int k = from;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (; k < limit && k + 16 <= n; k += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(in, v))) & 0xFFFF;
    if (other != 0) return std::min(limit, k + std::countr_zero(other));
  }
#endif
  for (; k < limit; ++k)
    if (row[k] != value) return k;
  return limit;
}

// The first position from `from` on, below `limit`, that starts three equal bytes of the row's
// first `end`; `limit` when there is none. The row has `n` bytes, which may be read past `end`.
int tripleStart(const BYTE* row, int n, int from, int limit, int end) {
  int k = from;
#if defined(__SSE2__)
  // Positions from `last` on start no three bytes of the first `end`.
  const int last = std::min(limit, end - 2);
  for (; k < last && k + 18 <= n; k += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k + 2));
    auto three = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(a, c))));
    if (last - k < 16) three &= (1u << (last - k)) - 1;
    if (three != 0) return k + std::countr_zero(three);
  }
  if (k >= last) return limit;
#endif
  for (; k < limit; ++k)
    if (k + 2 < end && row[k] == row[k + 1] && row[k] == row[k + 2]) return k;
  return limit;
}

}  // namespace

int PackBitsRow(const BYTE* row, int n, BYTE* out, bool keepTrailingZeros) {
  if (row == nullptr || out == nullptr || n <= 0) return 0;
  int end = n;
  // The printer fills the rest of a raster row with zeros.
  if (!keepTrailingZeros)
    while (end > 0 && row[end - 1] == 0) --end;
  int written = 0;
  int i = 0;
  while (i < end) {
    const int limit = std::min(end, i + 128);
    if (i + 1 < end && row[i] == row[i + 1]) {
      // A run of up to 128 equal bytes.
      const int run = runEnd(row, n, i + 2, limit, row[i]) - i;
      out[written++] = static_cast<BYTE>(1 - run);
      out[written++] = row[i];
      i += run;
      continue;
    }
    // Up to 128 bytes taken as they are, ending before three equal bytes.
    const int length = tripleStart(row, n, i + 1, limit, end) - i;
    out[written++] = static_cast<BYTE>(length - 1);
    std::memcpy(out + written, row + i, static_cast<std::size_t>(length));
    written += length;
    i += length;
  }
  return written;
}

int RasterCompressPackBits(int n, const BYTE* row, BYTE* out) {
  return PackBitsRow(row, n, out, false);
}

int RasterCompressDeltaRow(int n, const BYTE* row, BYTE* seed, BYTE* out) {
  if (row == nullptr || seed == nullptr || out == nullptr || n <= 0) return 0;
  int written = 0;
  int lastEnd = 0;
  int i = 0;
  while (i < n) {
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    int count = 1;
    while (count < 8 && i + count < n && row[i + count] != seed[i + count]) ++count;
    int offset = i - lastEnd;
    out[written++] = static_cast<BYTE>(((count - 1) << 5) | std::min(offset, 31));
    if (offset >= 31) {
      offset -= 31;
      while (offset >= 255) {
        out[written++] = 255;
        offset -= 255;
      }
      out[written++] = static_cast<BYTE>(offset);
    }
    for (int k = 0; k < count; ++k) {
      out[written++] = row[i + k];
      seed[i + k] = row[i + k];
    }
    i += count;
    lastEnd = i;
  }
  return written;
}

}  // namespace pallux::render
