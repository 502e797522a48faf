// Amounts in megabytes with one decimal, as the host BBS's own screens show
// them: the exact binary value of bytes / 1048576 rounded to tenths, halves
// away from zero.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <tuple>

#include "lister/list_builder.h"
#include "lister/megabyte_figure.h"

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

// Figures whose whole part is below this (all but the largest amounts)
// are written by ShortFigure.
constexpr std::uint32_t kShortTenthsLimit = 1000000000;  // whole part below 10^8
constexpr std::size_t kShortDigits = 8;

// "00" to "99": two digits a division.
constexpr std::array<std::array<char, 2>, 100> kDigitPairs = [] {
  std::array<std::array<char, 2>, 100> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    pairs[i] = {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
  }
  return pairs;
}();

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// Decimal digits of a whole part, at least one, without a loop: 1233 / 4096
// is just above log10(2), so the bit width gives the count or one fewer.
std::size_t DigitCount(std::uint64_t value) {
  value |= 1;  // the same count, and 0 counts as one digit
  const auto guess = static_cast<std::size_t>((std::bit_width(value) * 1233) >> 12);
  return guess + (value >= kPowersOfTen[guess] ? 1 : 0);
}

// A whole part below 10^8 as eight digits worked out side by side in one
// 64-bit word, one byte a digit in the order they are written; the leading
// zero bytes are then shifted out. The same steps for every size of figure,
// so a list of mixed sizes does not keep mispredicting a digit loop.
// Needs at least 8 + 2 bytes at `at`.
std::size_t ShortFigure(std::uint32_t tenths, char* at) {
  const std::uint32_t whole = tenths / 10;
  const std::uint32_t high = whole / 10000;
  // The first four digits in the low 32 bits, the last four in the high.
  std::uint64_t lanes = high | static_cast<std::uint64_t>(whole - high * 10000) << 32;
  // Each 32-bit lane (below 10^4) split into hundreds and the rest, 16 bits
  // each; x * 10486 >> 20 is x / 100 for every x below 10^4.
  const std::uint64_t hundreds = (lanes * 10486) >> 20 & 0x0000007F0000007FULL;
  lanes = hundreds | (lanes - hundreds * 100) << 16;
  // Each 16-bit lane (below 100) split into tens and units, a byte each;
  // x * 103 >> 10 is x / 10 for every x below 100.
  const std::uint64_t tens = (lanes * 103) >> 10 & 0x000F000F000F000FULL;
  lanes = tens | (lanes - tens * 10) << 8;
  // Leading zero digits are the low zero bytes; the last digit always stays.
  const auto zeros = static_cast<std::size_t>(std::countr_zero(lanes | std::uint64_t{1} << 56) / 8);
  const std::uint64_t text = (lanes | 0x3030303030303030ULL) >> (8 * zeros);
  std::memcpy(at, &text, sizeof text);
  const std::size_t count = kShortDigits - zeros;
  at[count] = '.';
  at[count + 1] = static_cast<char>('0' + (tenths - whole * 10));
  return count + 2;
}

// Any whole part, one digit pair a step.
std::size_t LongFigure(std::uint64_t tenths, char* at) {
  std::uint64_t whole = tenths / 10;
  const std::size_t count = DigitCount(whole);
  char* end = at + count;
  *end = '.';
  end[1] = static_cast<char>('0' + tenths % 10);
  while (whole >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs[whole % 100].data(), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    std::memcpy(end - 2, kDigitPairs[whole].data(), 2);
  } else {
    end[-1] = static_cast<char>('0' + whole);
  }
  return count + 2;
}

}  // namespace

char* PutMegabytes(double amount, char* at) {
  // -0 is no negative amount; it reads "0.0" like 0.
  const bool negative = amount < 0;
  const double bytes = std::fabs(amount);
  std::int64_t tenths = 0;
  if (bytes < kWholeBytesLimit && static_cast<double>(static_cast<std::int64_t>(bytes)) == bytes) {
    tenths = TenthsOfWholeBytes(bytes);
  } else if (std::isfinite(bytes)) {
    tenths = std::min(TenthsOfAnyAmount(bytes), kMaxTenths);
  } else {
    const std::string_view text = std::isnan(amount) ? "NaN" : negative ? "-Inf" : "Inf";
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
  }

  static_assert(kMegabyteFigureRoom >= 1 + 15 + 2, "the longest figure fits, sign and all");
  static_assert(kMegabyteFigureRoom >= 1 + kShortDigits + 2, "the short way's stores fit");
  *at = '-';
  at += negative ? 1 : 0;
  const auto value = static_cast<std::uint64_t>(tenths);
  // The short way puts the digits' bytes in memory order, which is the
  // host's when it is little-endian.
  const bool shortFigure = std::endian::native == std::endian::little && value < kShortTenthsLimit;
  return at + (shortFigure ? ShortFigure(static_cast<std::uint32_t>(value), at) : LongFigure(value, at));
}

std::string_view MegabyteDigits(double amount, MegabyteBuffer& buffer) {
  static_assert(std::tuple_size_v<MegabyteBuffer> >= kMegabyteFigureRoom);
  const char* const end = PutMegabytes(amount, buffer.data());
  return std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

ShortString MegabyteText(double amount) {
  MegabyteBuffer buffer;
  return ShortString(MegabyteDigits(amount, buffer));
}
