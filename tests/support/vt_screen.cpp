/*
 * Rebuilds a terminal's screen from a program's raw output, so that tests can compare rows of
 * text. Feed takes the bytes one at a time through a small state machine whose state outlives the
 * call, so a sequence may be split between two calls. Text goes to Put, finished control sequences
 * to Csi, and both work on the same grid and zero-based cursor. Row and Text read the grid back
 * with rows counted from 1.
 */
#include "tests/support/vt_screen.h"

#include <algorithm>
#include <cstdlib>

VtScreen::VtScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(columns), " ")) {}

void VtScreen::Clamp() {
  row_ = std::clamp(row_, 0, rows_ - 1);
  column_ = std::clamp(column_, 0, columns_ - 1);
}

// The wrap waits for the next character: after the last cell of a row column_ rests at columns_,
// so a full bottom row scrolls only when more text comes. With 80 columns the 80th character
// leaves column_ at 80 and the 81st lands in column 0 of the next row.
void VtScreen::Put(const std::string& cell) {
  if (column_ >= columns_) {
    column_ = 0;
    if (++row_ >= rows_) {
      cells_.erase(cells_.begin());
      cells_.emplace_back(static_cast<std::size_t>(columns_), " ");
      row_ = rows_ - 1;
    }
  }
  cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_++)] = cell;
  last_ = cell;
}

// Fields are found by counting semicolons: in "5;12" index 1 starts at offset 2 and gives 12.
// Missing, empty, non-numeric and zero fields give the fallback, so a cursor position of 0 means
// 1.
int VtScreen::Param(std::size_t index, int fallback) const {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = params_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  const std::size_t end = params_.find(';', start);
  const std::string text = params_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  const int value = std::atoi(text.c_str());
  return value == 0 ? fallback : value;
}

void VtScreen::Csi(char final) {
  if (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '=')) return;  // modes
  // Bound to the cursor's row before the switch. Cases that move row_ must not use it afterwards,
  // and the Put calls of a repeat may scroll the grid and leave it dangling.
  std::vector<std::string>& line = cells_[static_cast<std::size_t>(row_)];
  const int n = Param(0, 1);
  switch (final) {
    case 'H':
    case 'f':
      // Parameters count from 1, the grid from 0: "10;5H" gives row 9, column 4. Clamp below pulls
      // in what lies outside.
      row_ = Param(0, 1) - 1;
      column_ = Param(1, 1) - 1;
      break;
    case 'd': row_ = n - 1; break;
    case 'G':
    case '`': column_ = n - 1; break;
    case 'A': row_ -= n; break;
    case 'B': row_ += n; break;
    case 'C': column_ += n; break;
    case 'D': column_ -= n; break;
    case 'J': {
      const int how = Param(0, 0);
      for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
          const bool before = r < row_ || (r == row_ && c < column_);
          if (how == 2 || (how == 0 && !before) || (how == 1 && (before || (r == row_ && c == column_)))) {
            cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = " ";
          }
        }
      }
      break;
    }
    case 'K': {
      const int how = Param(0, 0);
      for (int c = 0; c < columns_; ++c) {
        if (how == 2 || (how == 0 && c >= column_) || (how == 1 && c <= column_)) line[static_cast<std::size_t>(c)] = " ";
      }
      break;
    }
    case 'X':
      for (int c = column_; c < std::min(columns_, column_ + n); ++c) line[static_cast<std::size_t>(c)] = " ";
      break;
    case 'b':
      for (int i = 0; i < n; ++i) Put(last_);
      break;
    case 'P':
      // Each erased cell is made up for by a blank at the end, so the row stays columns_ wide. The
      // column_ test matters while a wrap is pending, when there is no cell to erase.
      for (int i = 0; i < n && column_ < columns_; ++i) {
        line.erase(line.begin() + column_);
        line.emplace_back(" ");
      }
      break;
    case '@':
      for (int i = 0; i < n && column_ < columns_; ++i) {
        line.insert(line.begin() + column_, " ");
        line.pop_back();
      }
      break;
    default: break;  // colours and the rest change nothing shown as text
  }
  Clamp();
}

void VtScreen::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case 0:
        if (b == 0x1B) {
          state_ = 1;
        } else if (b == '\r') {
          column_ = 0;
        } else if (b == '\n') {
          if (++row_ >= rows_) {
            cells_.erase(cells_.begin());
            cells_.emplace_back(static_cast<std::size_t>(columns_), " ");
            row_ = rows_ - 1;
          }
        } else if (b == '\b') {
          if (column_ > 0) --column_;
        } else if (b >= 0xC0) {
          utf8_ = std::string(1, ch);
          // The lead byte tells how many bytes follow: 0xE2 sets 2, so a three-byte line-drawing
          // character fills one cell.
          utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
          state_ = 4;
        } else if (b >= 0x20 && b != 0x7F) {
          Put(std::string(1, ch));
        }
        break;
      case 1:
        if (b == '[') {
          params_.clear();
          state_ = 2;
        } else if (b == '(' || b == ')' || b == '#' || b == '%') {
          // One more byte belongs to these sequences; without state 3 the 'B' of ESC ( B would
          // show as text.
          state_ = 3;
        } else {
          if (b == '7') {
            savedRow_ = row_;
            savedColumn_ = column_;
          } else if (b == '8') {
            row_ = savedRow_;
            column_ = savedColumn_;
          } else if (b == 'M' && row_ > 0) {
            --row_;
          }
          state_ = 0;
        }
        break;
      case 2:
        if (b >= 0x40 && b <= 0x7E) {
          Csi(static_cast<char>(b));
          state_ = 0;
        } else {
          params_ += ch;
        }
        break;
      case 3: state_ = 0; break;
      default:
        utf8_ += ch;
        if (--utf8Left_ == 0) {
          Put(utf8_);
          state_ = 0;
        }
        break;
    }
  }
}

std::string VtScreen::Row(int row) const {
  std::string text;
  for (const std::string& cell : cells_[static_cast<std::size_t>(row - 1)]) text += cell;
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string VtScreen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += Row(row) + "\n";
  return text;
}
