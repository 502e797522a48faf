#include "tests/support/text_lines.h"

#include <gtest/gtest.h>

std::vector<std::string> ReadAllLines(TextFile& file, std::uint16_t bufferSize) {
  std::vector<std::uint8_t> buffer(bufferSize);
  if (bufferSize != 0) SetTextBuffer(file, buffer.data(), bufferSize);
  EXPECT_EQ(ResetText(file), DosError::None);
  std::vector<std::string> lines;
  DosError error = DosError::None;
  // A cap, so a reader that never reaches the end fails instead of hanging.
  while (!TextEof(file, &error) && lines.size() < 100) {
    ShortString line;
    EXPECT_EQ(ReadLine(file, line), DosError::None);
    lines.push_back(line.Str());
  }
  EXPECT_EQ(error, DosError::None);
  EXPECT_EQ(CloseText(file), DosError::None);
  return lines;
}
