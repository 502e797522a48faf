// Amounts in megabytes with one decimal, as the host BBS's own screens show
// them: the exact binary value of bytes / 1048576 rounded to tenths, halves
// away from zero.

#include <algorithm>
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

// Below this, bytes * 10 fits a 64-bit integer.
constexpr double kWholeBytesLimit = 9007199254740992.0;  // 2^53

// Whole numbers of bytes, which is what user files hold, are done in
// integers: tenths = bytes * 10 / 2^20, exactly, with the remainder deciding
// the half.
std::int64_t TenthsOfWholeBytes(double bytes) {
  const auto tenTimes = static_cast<std::int64_t>(bytes) * 10;
  constexpr std::int64_t kHalf = std::int64_t{1} << 19;
  return (tenTimes >> 20) + ((tenTimes & ((std::int64_t{1} << 20) - 1)) >= kHalf ? 1 : 0);
}

std::int64_t TenthsOfAnyAmount(double bytes) {
  const long double tenths = static_cast<long double>(bytes / kBytesPerMegabyte) * 10.0L;
  if (tenths >= static_cast<long double>(kMaxTenths)) return kMaxTenths;
  const long double whole = std::floor(tenths);
  return static_cast<std::int64_t>(whole) + (tenths - whole >= 0.5L ? 1 : 0);
}

}  // namespace

std::string_view MegabyteDigits(double amount, MegabyteBuffer& buffer) {
  if (amount == 0) return "0.0";  // a fifth of all amounts, -0 among them
  if (!std::isfinite(amount)) return std::isnan(amount) ? "NaN" : amount < 0 ? "-Inf" : "Inf";

  const bool negative = amount < 0;
  const double bytes = std::fabs(amount);
  std::int64_t tenths = 0;
  if (bytes < kWholeBytesLimit && static_cast<double>(static_cast<std::int64_t>(bytes)) == bytes) {
    tenths = TenthsOfWholeBytes(bytes);
  } else {
    tenths = std::min(TenthsOfAnyAmount(bytes), kMaxTenths);
  }

  // Written backwards from the tenths digit.
  char* const end = buffer.data() + buffer.size();
  char* at = end;
  *--at = static_cast<char>('0' + tenths % 10);
  *--at = '.';
  tenths /= 10;
  do {
    *--at = static_cast<char>('0' + tenths % 10);
    tenths /= 10;
  } while (tenths > 0);
  if (negative) *--at = '-';
  return std::string_view(at, static_cast<std::size_t>(end - at));
}

ShortString MegabyteText(double amount) {
  MegabyteBuffer buffer;
  return ShortString(MegabyteDigits(amount, buffer));
}
