#include "door/colour_codes.h"

#include <array>

namespace {

// Every background but black starts with a reset and a blue foreground; the
// foreground sequence of the same code follows at once and overrides it.
constexpr std::array<std::string_view, 8> kBackgroundAnsi = {
    "\x1b[0m",       "\x1b[0;34;44m", "\x1b[0;34;42m", "\x1b[0;34;46m",
    "\x1b[0;34;41m", "\x1b[0;34;45m", "\x1b[0;34;43m", "\x1b[0;34;47m",
};

// White is sent as a reset plus bold, which also makes the caller's
// background black while the local one stays.
constexpr std::array<std::string_view, 16> kForegroundAnsi = {
    "\x1b[30m",   "\x1b[34m",   "\x1b[32m",   "\x1b[36m",   "\x1b[31m",   "\x1b[35m",
    "\x1b[33m",   "\x1b[37m",   "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[0;1m",
};

}  // namespace

bool BackgroundDigit(std::uint8_t digit, ColourDigit& result) {
  if (digit < '0' || digit > '7') return false;
  std::uint8_t colour = static_cast<std::uint8_t>(digit - '0');
  result = {kBackgroundAnsi[colour], colour};
  return true;
}

bool ForegroundDigit(std::uint8_t digit, ColourDigit& result) {
  std::uint8_t colour;
  if (digit >= '0' && digit <= '9') colour = static_cast<std::uint8_t>(digit - '0');
  else if (digit >= 'A' && digit <= 'F') colour = static_cast<std::uint8_t>(digit - 'A' + 10);
  else return false;
  result = {kForegroundAnsi[colour], colour};
  return true;
}
