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

#include "lister/megabyte_text.h"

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

// Figures below 10000 MB, which is nearly every amount a BBS has seen, go
// the short way: two digit pairs put side by side in one word, the leading
// zero digits shifted out, and the same steps whatever the figure's size,
// so a list of mixed sizes does not keep mispredicting a digit loop.
constexpr std::uint64_t kShortTenthsLimit = 100000;  // whole part below 10^4
constexpr std::size_t kShortDigits = 4;

// Needs 4 + 2 bytes at `at`; the digit pairs' bytes go in memory order, so
// only on a little-endian host.
std::size_t ShortFigure(std::uint32_t tenths, char* at) {
  const std::uint32_t whole = tenths / 10;
  std::uint16_t high = 0, low = 0;
  std::memcpy(&high, kDigitPairs[whole / 100].data(), sizeof high);
  std::memcpy(&low, kDigitPairs[whole % 100].data(), sizeof low);
  // One more digit for each of 10, 100 and 1000 the whole part reaches: the
  // borrow of (limit - whole) shows it, three sums that do not wait on each
  // other and no branch, where the general count is a chain of a bit scan,
  // a multiply and a table load.
  const std::size_t count = 1 + ((9u - whole) >> 31) + ((99u - whole) >> 31) + ((999u - whole) >> 31);
  const std::uint32_t digits = (high | static_cast<std::uint32_t>(low) << 16) >> (8 * (kShortDigits - count));
  std::memcpy(at, &digits, sizeof digits);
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
