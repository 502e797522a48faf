// Amounts in megabytes with one decimal, as the host BBS's own screens show
// them: the exact binary value of bytes / 1048576 rounded to tenths, halves
// away from zero.

#include <cmath>
#include <cstdint>
#include <limits>

#include "lister/list_builder.h"

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

// Largest figure shown; at this size a double no longer holds tenths, and
// the text must stay short enough for a list line.
constexpr std::int64_t kMaxTenths = 9999999999999999;  // 999999999999999.9

// A double times ten needs 57 bits of mantissa to be exact; the tenths are
// decided on that exact product, never on a rounded one (0.15 is stored as
// 0.1499..., which must give 0.1, not 0.2).
static_assert(std::numeric_limits<long double>::digits >= 57, "tenths need an exact product");

}  // namespace

ShortString MegabyteText(double amount) {
  if (std::isnan(amount)) return "NaN";
  if (std::isinf(amount)) return amount < 0 ? "-Inf" : "Inf";

  // Dividing by a power of two is exact.
  const double megabytes = amount / kBytesPerMegabyte;
  const bool negative = megabytes < 0;
  const long double tenths = std::fabs(static_cast<long double>(megabytes)) * 10.0L;

  std::int64_t rounded = kMaxTenths;
  if (tenths < static_cast<long double>(kMaxTenths)) {
    const long double whole = std::floor(tenths);
    rounded = static_cast<std::int64_t>(whole) + (tenths - whole >= 0.5L ? 1 : 0);
    if (rounded > kMaxTenths) rounded = kMaxTenths;
  }

  char digits[24];
  int n = 0;
  std::int64_t left = rounded;
  digits[n++] = static_cast<char>('0' + left % 10);
  digits[n++] = '.';
  left /= 10;
  do {
    digits[n++] = static_cast<char>('0' + left % 10);
    left /= 10;
  } while (left > 0);
  if (negative) digits[n++] = '-';

  ShortString text;
  while (n > 0) text.Append(digits[--n]);
  return text;
}
