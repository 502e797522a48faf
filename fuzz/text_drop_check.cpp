// The checks the three text drop-file targets share.

#include "fuzz/text_drop_check.h"

#include "fuzz/fuzz_support.h"

namespace {

// Compares field by field, so a field added to TextDropCall must be added here too, or a
// difference in it goes unnoticed. The error text counts as well: a refused file must be refused
// in the same words both times.
bool SameCall(const TextDropResult& a, const TextDropResult& b) {
  const TextDropCall& x = a.call;
  const TextDropCall& y = b.call;
  return a.error == b.error && x.alias == y.alias && x.realName == y.realName && x.location == y.location &&
         x.bbsId == y.bbsId && x.securityLevel == y.securityLevel && x.secondsLeft == y.secondsLeft &&
         x.ansi == y.ansi && x.node == y.node && x.baud == y.baud && x.comm == y.comm &&
         x.commHandle == y.commHandle && x.userNumber == y.userNumber && x.pageLength == y.pageLength;
}

// A CR inside a line is the host's text; only LF ends one.
bool HasLineEnd(const std::string& text) { return text.find('\n') != std::string::npos; }

}  // namespace

int CheckTextDropFile(TextDropFormat format, const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TextDropResult result = ParseTextDropFile(format, bytes);

  std::string crlf;
  // A CR goes in before each LF even where one already stands, so "a\r\n" becomes "a\r\r\n" and
  // must still read the same.
  for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  FUZZ_CHECK(SameCall(result, ParseTextDropFile(format, crlf)), "CRLF reads differently: " + result.error);

  if (!result.error.empty()) {
    FUZZ_CHECK(result.error.starts_with("line ") || result.error.starts_with("too few lines: "), result.error);
    // Bytes from 80h up fail whether char is signed (negative, below 20h) or unsigned (above 7Eh).
    for (char c : result.error) FUZZ_CHECK(c >= 0x20 && c < 0x7F, result.error);
    return 0;
  }
  const TextDropCall& call = result.call;
  FUZZ_CHECK(call.securityLevel >= 0 && call.securityLevel <= 255, std::to_string(call.securityLevel));
  FUZZ_CHECK(call.node >= 0 && call.node <= 255, std::to_string(call.node));
  FUZZ_CHECK(call.baud >= 0, std::to_string(call.baud));
  FUZZ_CHECK(call.pageLength >= 0 && call.pageLength <= 255, std::to_string(call.pageLength));
  FUZZ_CHECK(!HasLineEnd(call.alias) && !HasLineEnd(call.realName) && !HasLineEnd(call.location), call.alias);

  const CallChoice choice = ChooseCallLine(call);
  // Descriptors 0 to 2 are standard input, output and error, so a socket handed over by the host
  // must lie above them.
  FUZZ_CHECK(choice.line != CallLine::InheritedSocket || choice.descriptor > 2, std::to_string(choice.descriptor));
  DropFile drop;
  NodeConfig config;
  FillNodeImages(call, choice.line, "/srv/door", drop, config);
  // A longer name is expected cut to the room in the image, not refused; substr from 0 leaves a
  // shorter or empty one whole.
  FUZZ_CHECK(drop.UserName() == ShortString(CallerName(call).substr(0, drop_file_layout::userNameRoom)), call.alias);
  FUZZ_CHECK(drop.SecondsLeft() == call.secondsLeft, std::to_string(call.secondsLeft));
  FUZZ_CHECK(drop.LocalMode() == (choice.line == CallLine::Local), "local mode");
  // Checked whatever line was chosen, so a local call needs a port of at least 1 too.
  FUZZ_CHECK(config.ComPort() >= 1, "port");
  return 0;
}
