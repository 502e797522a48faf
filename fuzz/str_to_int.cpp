// StrToInt on any text, against a reading of its rule written apart from it:
// leading blanks, an optional sign, decimal digits or '$' and hexadecimal
// digits, nothing after; anything else and any value outside 32 bits is 0.
// IntToStr of the value must read back as the same value.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/text_ops.h"
#include "fuzz/fuzz_support.h"

namespace {

int Digit(char c, int base) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::size_t at = kDigits.find(lower);
  return at != std::string_view::npos && static_cast<int>(at) < base ? static_cast<int>(at) : -1;
}

std::int32_t ByTheRule(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  __int128 value = 0;
  for (; i < text.size(); ++i) {
    const int digit = Digit(text[i], base);
    if (digit < 0) return 0;
    // Far outside the range already: whatever follows keeps it there.
    if (value < (static_cast<__int128>(1) << 40)) value = value * base + digit;
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > ShortString::kMaxLength) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int32_t got = StrToInt(ShortString(text));
  const std::int32_t expected = ByTheRule(text);
  FUZZ_CHECK(got == expected, "[" + std::string(text) + "] gave " + std::to_string(got) + ", the rule " +
                                  std::to_string(expected));
  FUZZ_CHECK(StrToInt(IntToStr(got)) == got, std::to_string(got));
  return 0;
}
