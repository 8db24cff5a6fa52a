// The PCL raster row coders: which method suits a row, PackBits (method 2) and delta row
// (method 3).
#include <algorithm>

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

int PackBitsRow(const BYTE* row, int n, BYTE* out, bool keepTrailingZeros) {
  if (row == nullptr || out == nullptr || n <= 0) return 0;
  int end = n;
  // The printer fills the rest of a raster row with zeros.
  if (!keepTrailingZeros)
    while (end > 0 && row[end - 1] == 0) --end;
  int written = 0;
  int i = 0;
  while (i < end) {
    if (i + 1 < end && row[i] == row[i + 1]) {
      int run = 2;
      while (i + run < end && run < 128 && row[i + run] == row[i]) ++run;
      out[written++] = static_cast<BYTE>(1 - run);
      out[written++] = row[i];
      i += run;
      continue;
    }
    int length = 1;
    while (i + length < end && length < 128) {
      const int k = i + length;
      if (k + 2 < end && row[k] == row[k + 1] && row[k] == row[k + 2]) break;
      ++length;
    }
    out[written++] = static_cast<BYTE>(length - 1);
    std::copy(row + i, row + i + length, out + written);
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
