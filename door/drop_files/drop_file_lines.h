#pragma once
// The lines of a text drop file and the checked reading of its fields, the
// part the three formats share. Lines are numbered from 1 as the formats'
// own descriptions number them; the first failure is kept as the error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/drop_files/text_drop_file.h"

constexpr std::int64_t kDropInt32Max = INT32_MAX;

// Hosts differ in the case they write words and names in.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

class DropFileLines;

// A parser's start: the result for `format`, with the error set when the
// file has fewer than `needed` lines.
TextDropResult StartCall(DropFileLines& lines, TextDropFormat format, std::size_t needed);

class DropFileLines {
 public:
  // Splits at most `maxLines` lines: a reader never needs more, whatever
  // the file holds after them.
  DropFileLines(std::string_view bytes, std::size_t maxLines);

  std::size_t Count() const { return lines_.size(); }
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // Fails unless the file has at least `count` lines.
  bool Need(std::size_t count, std::string_view formatName);

  // Line n without its blanks; empty past the end.
  std::string_view Text(std::size_t n) const;
  // A whole decimal number, optionally signed, within [low, high].
  std::int32_t Number(std::size_t n, std::string_view what, std::int64_t low, std::int64_t high);
  // The decimal number the line begins with; what follows it is ignored
  // ("38400 BAUD,N,8,1").
  std::int32_t LeadingNumber(std::size_t n, std::string_view what, std::int64_t low, std::int64_t high);
  // "COMn" or "COMn:", any case: n, 0 for a local call.
  std::int32_t ComPort(std::size_t n);
  // Time left, as seconds whichever unit the line holds; in range when the
  // seconds fit the door's 32-bit count.
  std::int32_t Seconds(std::size_t n);
  std::int32_t MinutesAsSeconds(std::size_t n);

 private:
  std::int32_t ParseNumber(std::size_t n, std::string_view what, std::int64_t low, std::int64_t high,
                           bool leadingOnly);
  void Fail(std::size_t n, const std::string& what);

  std::vector<std::string_view> lines_;
  std::string error_;
};
