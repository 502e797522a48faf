// The door kit's small text and file operations.

#include "door/text_ops.h"

#include <charconv>
#include <cstdint>

#include "platform/dos.h"

namespace {

constexpr std::int64_t kLowest = INT32_MIN;
constexpr std::int64_t kHighest = INT32_MAX;
// Past this the value is out of range whatever comes next, and the sum
// cannot overflow while digits keep coming.
constexpr std::int64_t kMagnitudeCap = kHighest + 1;

// The digit's value, or -1 when it is none in that base: 'A' is 10, which passes for base 16 but
// fails the last test for base 10.
int DigitValue(std::uint8_t c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

}  // namespace

ShortString UpperCase(const ShortString& text) {
  ShortString result = text;
  for (std::size_t i = 0; i < result.Length(); ++i) {
    if (result[i] >= 'a' && result[i] <= 'z') result[i] = static_cast<std::uint8_t>(result[i] - 'a' + 'A');
  }
  return result;
}

ShortString IntToStr(std::int32_t value) {
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // twelve places hold every 32-bit value
  return ShortString(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::int32_t StrToInt(const ShortString& text) {
  std::size_t i = 0;
  std::size_t n = text.Length();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The sign comes before the '$', so "-$1F" gives -31.
  int base = 10;
  if (i < n && text[i] == '$') {
    base = 16;
    ++i;
  }
  // A sign or '$' with no digits after it ends here.
  if (i == n) return 0;
  std::int64_t magnitude = 0;
  for (; i < n; ++i) {
    int digit = DigitValue(text[i], base);
    // One bad character voids the whole text, even a trailing blank: "12 " gives 0, not 12.
    if (digit < 0) return 0;
    magnitude = magnitude * base + digit;
    // The cap itself, 2147483648, must survive because its negative is still in range. Anything
    // larger is held one above it, and further digits, zeros included, keep it there.
    if (magnitude > kMagnitudeCap) magnitude = kMagnitudeCap + 1;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  // Hexadecimal gets no wrap to negative numbers: "$FFFFFFFF" is 4294967295 and gives 0.
  if (value < kLowest || value > kHighest) return 0;
  return static_cast<std::int32_t>(value);
}

bool FileExists(const ShortString& dosName) { return DosFileExists(dosName.View()); }
