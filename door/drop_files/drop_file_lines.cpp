// Splitting a text drop file into lines and reading its fields.

#include "door/drop_files/drop_file_lines.h"

#include <cctype>

namespace {

// Cuts a drop file's bytes into trimmed lines, then turns numbered lines into range-checked values
// for the format parsers. StartCall comes first and checks the line count through Need; the parser
// then reads field after field without testing each one. That works because the first failure
// stays in error_: later numeric reads return 0 and leave the message alone, so a parser copies
// Error() once, at its end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The line as it may be shown in a message: the host's bytes could hold
// anything, and the message goes to the sysop's terminal.
std::string Shown(std::string_view text) {
  constexpr std::size_t kShownMax = 24;
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShownMax; ++i) {
    // Unsigned, so bytes from 0x80 up fail the upper test and print as '?' instead of comparing as
    // negative values.
    const auto c = static_cast<unsigned char>(text[i]);
    out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  if (text.size() > kShownMax) out += "...";
  return out + "\"";
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which a code page 437 byte
    // can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

DropFileLines::DropFileLines(std::string_view bytes, std::size_t maxLines) {
  // DOS text files may end in Ctrl-Z; nothing after it is part of the file.
  if (const std::size_t eof = bytes.find('\x1A'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  while (!bytes.empty() && lines_.size() < maxLines) {
    const std::size_t end = bytes.find('\n');
    // These are views into the caller's bytes, not copies, so the buffer must outlive this object.
    lines_.push_back(Trimmed(bytes.substr(0, end)));
    // Without this break, end + 1 would wrap to 0 and the unterminated last line would be added
    // again until maxLines, hiding a file that is too short.
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

bool DropFileLines::Need(std::size_t count, std::string_view formatName) {
  if (Failed()) return false;
  if (lines_.size() >= count) return true;
  error_ = "too few lines: " + std::to_string(lines_.size()) + ", a " + std::string(formatName) + " has at least " +
           std::to_string(count);
  return false;
}

std::string_view DropFileLines::Text(std::size_t n) const {
  return n >= 1 && n <= lines_.size() ? lines_[n - 1] : std::string_view();
}

std::int32_t DropFileLines::Number(std::size_t n, std::string_view what, std::int64_t low, std::int64_t high) {
  return ParseNumber(n, what, low, high, false);
}

std::int32_t DropFileLines::LeadingNumber(std::size_t n, std::string_view what, std::int64_t low,
                                          std::int64_t high) {
  return ParseNumber(n, what, low, high, true);
}

std::int32_t DropFileLines::ParseNumber(std::size_t n, std::string_view what, std::int64_t low, std::int64_t high,
                                        bool leadingOnly) {
  if (Failed()) return 0;
  const std::string_view text = Text(n);
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t firstDigit = i;
  // Capped as it grows: any longer run of digits is out of range anyway.
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // The last step starts below 2^40, so the result stays near 1.1e13 at most: far outside 32
    // bits, yet no overflow of 64.
    if (value < kCap) value = value * 10 + (text[i] - '0');
  }
  // An empty line or a lone sign has no digit and fails either way. "38400 BAUD" stops at the
  // blank: LeadingNumber takes 38400, Number refuses it.
  if (i == firstDigit || (!leadingOnly && i != text.size())) {
    Fail(n, Shown(text) + " is not a number (" + std::string(what) + ")");
    return 0;
  }
  if (negative) value = -value;
  if (value < low || value > high) {
    Fail(n, std::string(what) + " " + Shown(text) + " is out of range (" + std::to_string(low) + " to " +
                std::to_string(high) + ")");
    return 0;
  }
  // The cast loses nothing as long as low and high themselves lie within 32 bits, which callers
  // must keep to.
  return static_cast<std::int32_t>(value);
}

std::int32_t DropFileLines::ComPort(std::size_t n) {
  if (Failed()) return 0;
  std::string_view text = Text(n);
  // At least four characters, so one remains after "COM" and back() has something to read. For
  // "COM:" that one is the colon, and the empty rest then fails.
  if (text.size() >= 4 && (text[0] | 0x20) == 'c' && (text[1] | 0x20) == 'o' && (text[2] | 0x20) == 'm') {
    text.remove_prefix(3);
    if (text.back() == ':') text.remove_suffix(1);
    bool digits = !text.empty();
    std::int32_t port = 0;
    for (char c : text) {
      digits = digits && IsDigit(c);
      // Stops growing once past 255: "COM2555" ends at 2555 and a longer number goes no further,
      // so port cannot overflow.
      if (digits && port <= 255) port = port * 10 + (c - '0');
    }
    if (digits && port <= 255) return port;
  }
  Fail(n, Shown(Text(n)) + " is not a COM port (COM0 to COM255)");
  return 0;
}

std::int32_t DropFileLines::Seconds(std::size_t n) {
  return Number(n, "seconds left", -kDropInt32Max, kDropInt32Max);
}

std::int32_t DropFileLines::MinutesAsSeconds(std::size_t n) {
  // 2147483647 / 60 gives 35791394 minutes, or 2147483640 seconds, so the multiplication below
  // fits in 32 bits.
  constexpr std::int64_t kMinutesMax = kDropInt32Max / 60;
  return Number(n, "minutes left", -kMinutesMax, kMinutesMax) * 60;
}

TextDropResult StartCall(DropFileLines& lines, TextDropFormat format, std::size_t needed) {
  TextDropResult result;
  result.call.format = format;
  if (!lines.Need(needed, TextDropFormatName(format))) result.error = lines.Error();
  return result;
}

void DropFileLines::Fail(std::size_t n, const std::string& what) {
  if (!Failed()) error_ = "line " + std::to_string(n) + ": " + what;
}
