#include "platform/host/terminal_keys.h"

#include <curses.h>

#include <array>

#include "platform/host/cp437.h"

namespace {

// PC keyboard scan codes of the letter keys, a to z.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Scan codes of the printable ASCII characters 20h-7Eh on a US keyboard.
constexpr std::array<std::uint8_t, 95> kAsciiScan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 30,   48,   46,   32,   18,   33,   34,    // @ABCDEFG
    35,   23,   36,   37,   38,   50,   49,   24,    // HIJKLMNO
    25,   16,   19,   31,   20,   22,   47,   17,    // PQRSTUVW
    45,   21,   44,   0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 30,   48,   46,   32,   18,   33,   34,    // `abcdefg
    35,   23,   36,   37,   38,   50,   49,   24,    // hijklmno
    25,   16,   19,   31,   20,   22,   47,   17,    // pqrstuvw
    45,   21,   44,   0x1A, 0x2B, 0x1B, 0x29};      // xyz{|}~

constexpr std::uint8_t kAltDigitScan1 = 0x78;  // Alt-1 .. Alt-9, then Alt-0 at 81h
constexpr std::uint8_t kAltMinusScan = 0x82;
constexpr std::uint8_t kAltEqualsScan = 0x83;

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kDel = 0x7F;

std::uint16_t Word(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>((scan << 8) | character);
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
      case Modifier::None: return pckey::Extended(static_cast<std::uint8_t>(pckey::F1 + offset));
      case Modifier::Shift: return pckey::Extended(static_cast<std::uint8_t>(pckey::ShiftF1 + offset));
      case Modifier::Ctrl: return pckey::Extended(static_cast<std::uint8_t>(pckey::CtrlF1 + offset));
      case Modifier::Alt: return pckey::Extended(static_cast<std::uint8_t>(pckey::AltF1 + offset));
    }
  }
  const int offset = n - 11;
  switch (modifier) {
    case Modifier::None: return pckey::Extended(static_cast<std::uint8_t>(pckey::F11 + offset));
    case Modifier::Shift: return pckey::Extended(static_cast<std::uint8_t>(pckey::ShiftF11 + offset));
    case Modifier::Ctrl: return pckey::Extended(static_cast<std::uint8_t>(pckey::CtrlF11 + offset));
    case Modifier::Alt: return pckey::Extended(static_cast<std::uint8_t>(pckey::AltF11 + offset));
  }
  return std::nullopt;
}

// The keys of the "CSI n ~" form (VT220 numbering).
std::optional<std::uint16_t> TildeKey(int n, Modifier modifier) {
  switch (n) {
    case 1: case 7: return pckey::Extended(pckey::Home);
    case 2: return pckey::Extended(pckey::Insert);
    case 3: return pckey::Extended(pckey::Delete);
    case 4: case 8: return pckey::Extended(pckey::End);
    case 5: return pckey::Extended(pckey::PageUp);
    case 6: return pckey::Extended(pckey::PageDown);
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
    case KEY_UP: case KEY_SR: return pckey::Extended(pckey::Up);
    case KEY_DOWN: case KEY_SF: return pckey::Extended(pckey::Down);
    case KEY_LEFT: case KEY_SLEFT: return pckey::Extended(pckey::Left);
    case KEY_RIGHT: case KEY_SRIGHT: return pckey::Extended(pckey::Right);
    case KEY_HOME: case KEY_SHOME: case KEY_A1: return pckey::Extended(pckey::Home);
    case KEY_END: case KEY_SEND: case KEY_C1: return pckey::Extended(pckey::End);
    case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: return pckey::Extended(pckey::PageUp);
    case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: return pckey::Extended(pckey::PageDown);
    case KEY_IC: case KEY_SIC: return pckey::Extended(pckey::Insert);
    case KEY_DC: case KEY_SDC: return pckey::Extended(pckey::Delete);
    case KEY_BACKSPACE: return pckey::Backspace;
    case KEY_ENTER: return pckey::Enter;
    case KEY_BTAB: return pckey::ShiftTab;
    default: return std::nullopt;
  }
}

std::optional<std::uint16_t> MapCharacter(char32_t c) {
  switch (c) {
    case U'\r': return pckey::Enter;
    case U'\t': return pckey::Tab;
    case U'\b': case kDel: return pckey::Backspace;
    case kEsc: return pckey::Escape;
    case 0x00: return Word(0x03, 0x00);  // Ctrl-2: the BIOS gives scan 3, character 0
    case 0x1C: return Word(0x2B, 0x1C);  // Ctrl-backslash
    case 0x1D: return Word(0x1B, 0x1D);  // Ctrl-]
    case 0x1E: return Word(0x07, 0x1E);  // Ctrl-6
    case 0x1F: return Word(0x0C, 0x1F);  // Ctrl-minus
    default: break;
  }
  if (c >= 0x01 && c <= 0x1A) return Word(kLetterScan[c - 1], static_cast<std::uint8_t>(c));
  if (c >= 0x20 && c <= 0x7E) return Word(kAsciiScan[c - 0x20], static_cast<std::uint8_t>(c));
  if (auto byte = UnicodeToCp437(c)) return Word(0, *byte);
  return std::nullopt;
}

std::optional<std::uint16_t> MapAltCharacter(char32_t c) {
  if (c >= U'a' && c <= U'z') return pckey::Extended(kLetterScan[c - U'a']);
  if (c >= U'A' && c <= U'Z') return pckey::Extended(kLetterScan[c - U'A']);
  if (c >= U'1' && c <= U'9') return pckey::Extended(static_cast<std::uint8_t>(kAltDigitScan1 + (c - U'1')));
  if (c == U'0') return pckey::Extended(static_cast<std::uint8_t>(kAltDigitScan1 + 9));
  if (c == U'-') return pckey::Extended(kAltMinusScan);
  if (c == U'=') return pckey::Extended(kAltEqualsScan);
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
    case 'A': return pckey::Extended(pckey::Up);
    case 'B': return pckey::Extended(pckey::Down);
    case 'C': return pckey::Extended(pckey::Right);
    case 'D': return pckey::Extended(pckey::Left);
    case 'H': return pckey::Extended(pckey::Home);
    case 'F': return pckey::Extended(pckey::End);
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(final - 'P' + 1, modifier);
    case 'Z': return pckey::ShiftTab;
    case 'M': if (introducer == 'O') return pckey::Enter; return std::nullopt;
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
      keys.push_back(pckey::Escape);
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
      keys.push_back(pckey::Escape);
      break;
    case State::Sequence:
      // "ESC O" or "ESC [" with nothing after it was Alt-O or Alt-[ typed
      // by hand; a sequence cut off midway names no key.
      if (length_ == 0 && !overflow_) {
        if (introducer_ == 'O') {
          if (auto key = MapAltCharacter(U'O')) keys.push_back(*key);
        } else {
          keys.push_back(pckey::Extended(0x1A));
        }
      }
      break;
  }
  Reset();
}
