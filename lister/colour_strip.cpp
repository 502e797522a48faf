// Visible width of a text with colour codes: "@X" (capital X only) and the
// two characters after it show nothing.

#include <cstddef>
#include <string_view>

#include "lister/colour_strip.h"

namespace {

// Removing a code can join an '@' before it to an 'X' after it into a new
// code, which goes as well; looking back at what was kept finds those.
std::size_t Strip(const ShortString& text, char (&kept)[ShortString::kMaxLength]) {
  std::size_t count = 0;
  const std::size_t n = text.Length();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(text[i]);
    if (c == 'X' && count > 0 && kept[count - 1] == '@') {
      --count;
      i += 2;  // the two characters after "@X", or what is left of them
      continue;
    }
    kept[count++] = c;
  }
  return count;
}

}  // namespace

ShortString StripColourCodes(const ShortString& text) {
  char kept[ShortString::kMaxLength];
  return ShortString(std::string_view(kept, Strip(text, kept)));
}

std::size_t VisibleWidth(const ShortString& text) {
  char kept[ShortString::kMaxLength];
  return Strip(text, kept);
}
