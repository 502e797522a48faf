#include "platform/host/terminal_keys.h"

#include <curses.h>

#include "platform/host/cp437.h"
#include "platform/pc/scan_codes.h"

namespace {

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kDel = 0x7F;

// The extended key `offset` places after `first` in a row of codes (F1-F10,
// Alt-1 to Alt-9 ...).
std::uint16_t Extended(std::uint8_t first, int offset) {
  return ExtendedKeyWord(static_cast<std::uint8_t>(first + offset));
}

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
enum class Modifier : std::uint8_t { None, Shift, Ctrl, Alt };

Modifier DecodeModifier(int parameter) {
  if (parameter < 2) return Modifier::None;
  const int bits = parameter - 1;
  if (bits & 2) return Modifier::Alt;
  if (bits & 4) return Modifier::Ctrl;
  if (bits & 1) return Modifier::Shift;
  return Modifier::None;
}

// Function key n (1-12) with a modifier.
std::optional<std::uint16_t> FunctionKey(int n, Modifier modifier) {
  if (n < 1 || n > 12) return std::nullopt;
  if (n <= 10) {
    const int offset = n - 1;
    switch (modifier) {
      case Modifier::None: return Extended(scan::F1, offset);
      case Modifier::Shift: return Extended(scan::ShiftF1, offset);
      case Modifier::Ctrl: return Extended(scan::CtrlF1, offset);
      case Modifier::Alt: return Extended(scan::AltF1, offset);
    }
  }
  const int offset = n - 11;
  switch (modifier) {
    case Modifier::None: return Extended(scan::F11, offset);
    case Modifier::Shift: return Extended(scan::ShiftF11, offset);
    case Modifier::Ctrl: return Extended(scan::CtrlF11, offset);
    case Modifier::Alt: return Extended(scan::AltF11, offset);
  }
  return std::nullopt;
}

// The keys of the "CSI n ~" form (VT220 numbering).
std::optional<std::uint16_t> TildeKey(int n, Modifier modifier) {
  switch (n) {
    case 1: case 7: return ExtendedKeyWord(scan::Home);
    case 2: return ExtendedKeyWord(scan::Insert);
    case 3: return ExtendedKeyWord(scan::Delete);
    case 4: case 8: return ExtendedKeyWord(scan::End);
    case 5: return ExtendedKeyWord(scan::PageUp);
    case 6: return ExtendedKeyWord(scan::PageDown);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10, modifier);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11, modifier);
    case 23: case 24: return FunctionKey(n - 12, modifier);
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint16_t> MapCursesKey(int keyCode) {
  if (keyCode >= KEY_F(1) && keyCode <= KEY_F(60)) {
    const int n = keyCode - KEY_F0;
    if (n <= 12) return FunctionKey(n, Modifier::None);
    if (n <= 24) return FunctionKey(n - 12, Modifier::Shift);
    if (n <= 48) return FunctionKey((n - 25) % 12 + 1, Modifier::Ctrl);  // 37-48: Ctrl-Shift
    return FunctionKey(n - 48, Modifier::Alt);
  }
  switch (keyCode) {
    case KEY_UP: case KEY_SR: return ExtendedKeyWord(scan::Up);
    case KEY_DOWN: case KEY_SF: return ExtendedKeyWord(scan::Down);
    case KEY_LEFT: case KEY_SLEFT: return ExtendedKeyWord(scan::Left);
    case KEY_RIGHT: case KEY_SRIGHT: return ExtendedKeyWord(scan::Right);
    case KEY_HOME: case KEY_SHOME: case KEY_A1: return ExtendedKeyWord(scan::Home);
    case KEY_END: case KEY_SEND: case KEY_C1: return ExtendedKeyWord(scan::End);
    case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: return ExtendedKeyWord(scan::PageUp);
    case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: return ExtendedKeyWord(scan::PageDown);
    case KEY_IC: case KEY_SIC: return ExtendedKeyWord(scan::Insert);
    case KEY_DC: case KEY_SDC: return ExtendedKeyWord(scan::Delete);
    case KEY_BACKSPACE: return keyWord::Backspace;
    case KEY_ENTER: return keyWord::Enter;
    case KEY_BTAB: return keyWord::ShiftTab;
    default: return std::nullopt;
  }
}

std::optional<std::uint16_t> MapCharacter(char32_t c) {
  switch (c) {
    case U'\r': return keyWord::Enter;
    case U'\t': return keyWord::Tab;
    case U'\b': case kDel: return keyWord::Backspace;
    case kEsc: return keyWord::Escape;
    // Controls the letters do not type come from the keys of other
    // characters, with Ctrl held.
    case 0x00: return KeyWord(ScanCodeOfChar('2'), 0x00);
    case 0x1C: return KeyWord(ScanCodeOfChar('\\'), 0x1C);
    case 0x1D: return KeyWord(ScanCodeOfChar(']'), 0x1D);
    case 0x1E: return KeyWord(ScanCodeOfChar('6'), 0x1E);
    case 0x1F: return KeyWord(ScanCodeOfChar('-'), 0x1F);
    default: break;
  }
  if (c >= 0x01 && c <= 0x7E) {
    const auto character = static_cast<std::uint8_t>(c);
    if (const std::uint8_t scanCode = ScanCodeOfChar(character)) return KeyWord(scanCode, character);
  }
  if (auto byte = UnicodeToCp437(c)) return KeyWord(0, *byte);
  return std::nullopt;
}

std::optional<std::uint16_t> MapAltCharacter(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) {
    return ExtendedKeyWord(ScanCodeOfChar(static_cast<std::uint8_t>(c)));
  }
  if (c >= U'1' && c <= U'9') return Extended(scan::AltDigit1, static_cast<int>(c - U'1'));
  if (c == U'0') return ExtendedKeyWord(scan::AltDigit0);
  if (c == U'-') return ExtendedKeyWord(scan::AltMinus);
  if (c == U'=') return ExtendedKeyWord(scan::AltEquals);
  return std::nullopt;
}

std::optional<std::uint16_t> MapEscapeSequence(char introducer, const char* params,
                                               std::size_t length, char final) {
  // Up to two numeric parameters separated by ';' (key number; modifier).
  int numbers[2] = {0, 0};
  int count = 0;
  bool any = false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = params[i];
    if (c >= '0' && c <= '9') {
      if (count < 2 && numbers[count] < 1000) numbers[count] = numbers[count] * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      ++count;
    } else {
      return std::nullopt;  // private markers and intermediates name no key of ours
    }
  }
  if (any || count > 0) ++count;
  // "ESC O 2 P" is an older form of Shift-F1: the modifier stands alone.
  const Modifier modifier = DecodeModifier(count >= 2 ? numbers[1] : (introducer == 'O' ? numbers[0] : 0));

  switch (final) {
    case 'A': return ExtendedKeyWord(scan::Up);
    case 'B': return ExtendedKeyWord(scan::Down);
    case 'C': return ExtendedKeyWord(scan::Right);
    case 'D': return ExtendedKeyWord(scan::Left);
    case 'H': return ExtendedKeyWord(scan::Home);
    case 'F': return ExtendedKeyWord(scan::End);
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(final - 'P' + 1, modifier);
    case 'Z': return keyWord::ShiftTab;
    case 'M': if (introducer == 'O') return keyWord::Enter; return std::nullopt;
    case '~': if (introducer == '[') return TildeKey(numbers[0], modifier); return std::nullopt;
    default: return std::nullopt;
  }
}

void KeyDecoder::Reset() {
  state_ = State::Idle;
  introducer_ = 0;
  length_ = 0;
  overflow_ = false;
}

void KeyDecoder::Feed(TerminalInput input, Clock::time_point now, std::vector<std::uint16_t>& keys) {
  // No Tick here: bytes that were waiting to be read belong together however
  // late they are read; only the caller, finding nothing to read, ends a
  // window.
  if (input.isKeyCode) {
    // A key ncurses recognised ends whatever was held back.
    Expire(keys);
    if (auto key = MapCursesKey(static_cast<int>(input.value))) keys.push_back(*key);
    return;
  }
  Step(input.value, keys);
  last_ = now;
}

void KeyDecoder::Tick(Clock::time_point now, std::vector<std::uint16_t>& keys) {
  if (Pending() && now >= Deadline()) Expire(keys);
}

KeyDecoder::Clock::time_point KeyDecoder::Deadline() const {
  return last_ + (state_ == State::Escape ? kEscapeWindow : kSequenceWindow);
}

void KeyDecoder::Step(char32_t c, std::vector<std::uint16_t>& keys) {
  switch (state_) {
    case State::Idle:
      if (c == kEsc) {
        state_ = State::Escape;
        return;
      }
      if (auto key = MapCharacter(c)) keys.push_back(*key);
      return;
    case State::Escape:
      if (c == U'[' || c == U'O') {
        state_ = State::Sequence;
        introducer_ = static_cast<char>(c);
        length_ = 0;
        return;
      }
      if (auto key = MapAltCharacter(c)) {
        Reset();
        keys.push_back(*key);
        return;
      }
      // Not Alt with anything we know: ESC on its own, then the character
      // (which may be a new ESC).
      Reset();
      keys.push_back(keyWord::Escape);
      Step(c, keys);
      return;
    case State::Sequence:
      FeedSequence(c, keys);
      return;
  }
}

void KeyDecoder::FeedSequence(char32_t c, std::vector<std::uint16_t>& keys) {
  const bool parameter = c >= 0x20 && c <= 0x3F;
  const bool final = c >= 0x40 && c <= 0x7E;
  if (parameter && introducer_ == '[') {
    if (length_ < kMaxSequence) {
      sequence_[length_++] = static_cast<char>(c);
    } else {
      overflow_ = true;  // longer than any key: dropped at its final byte
    }
    return;
  }
  if (parameter && introducer_ == 'O' && c >= U'0' && c <= U'9' && length_ < kMaxSequence) {
    sequence_[length_++] = static_cast<char>(c);
    return;
  }
  if (final) {
    const auto key = overflow_ ? std::nullopt
                               : MapEscapeSequence(introducer_, sequence_, length_, static_cast<char>(c));
    Reset();
    if (key) keys.push_back(*key);
    return;
  }
  // A control or non-ASCII character inside a sequence: the sequence is
  // broken; drop it and take the character as typed.
  Reset();
  Step(c, keys);
}

void KeyDecoder::Expire(std::vector<std::uint16_t>& keys) {
  switch (state_) {
    case State::Idle:
      return;
    case State::Escape:
      keys.push_back(keyWord::Escape);
      break;
    case State::Sequence:
      // "ESC O" or "ESC [" with nothing after it was Alt-O or Alt-[ typed
      // by hand; a sequence cut off midway names no key.
      if (length_ == 0 && !overflow_) {
        if (introducer_ == 'O') {
          if (auto key = MapAltCharacter(U'O')) keys.push_back(*key);
        } else {
          keys.push_back(ExtendedKeyWord(ScanCodeOfChar('[')));
        }
      }
      break;
  }
  Reset();
}
