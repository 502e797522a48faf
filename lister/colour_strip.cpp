// Visible width of a text with colour codes: "@X" (capital X only) and the
// two characters after it show nothing.

#include <cstddef>

#include "lister/list_builder.h"

// Removing a code can join an '@' before it to an 'X' after it into a new
// code, which goes as well; looking back at what was kept finds those.
ShortString StripColourCodes(const ShortString& text) {
  ShortString kept;
  const std::size_t n = text.Length();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(text[i]);
    if (c == 'X' && kept.Last() == '@') {
      kept.SetLength(kept.Length() - 1);
      i += 2;  // the two characters after "@X", or what is left of them
      continue;
    }
    kept.Append(c);
  }
  return kept;
}

std::size_t VisibleWidth(const ShortString& text) { return StripColourCodes(text).Length(); }
