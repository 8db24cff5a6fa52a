#include "platform/base/muldiv.h"

#include <cstdint>
#include <limits>

int WINAPI MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  // |a*b| is at most 2^62, so the magnitudes cannot overflow 64 bits.
  const std::uint64_t magnitude =
      product < 0 ? static_cast<std::uint64_t>(-product) : static_cast<std::uint64_t>(product);
  const std::uint64_t divisor = c < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(c))
                                      : static_cast<std::uint64_t>(c);
  // Half away from zero: add half the divisor before the truncating division.
  const std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
  const std::int64_t result =
      negative ? -static_cast<std::int64_t>(quotient) : static_cast<std::int64_t>(quotient);
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
    return -1;
  return static_cast<int>(result);
}
