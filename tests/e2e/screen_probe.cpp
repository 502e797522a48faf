// A small program on the platform for the terminal tests: it shows known
// colours and glyphs, puts the cursor on a known cell and shows each key it
// reads as its code, until 'q'. How it then ends is chosen by argument 1:
//   normal  returns from main       halt   Halt(3)
//   segv    SIGSEGV                 abort  abort()
//   ioerror opens a missing file beside the chain file under the I/O check:
//           the run-time error report, exit status 2
//   read    once the card is up, reads the file named by argument 4 with
//           the DOS calls until it ends (a device may never end), then
//           goes on as normal
// Argument 2 names a file the exit chain writes, so a test can see it ran;
// argument 3, if given, a file written once the test card is up.
// Keys: 'h' hides the cursor, 's' shows it as a block, 'b' rings the bell.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/startup.h"

namespace {

std::string markerPath;
std::string readyPath;
ExitProcedure previousExit = nullptr;

void WriteFile(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
  close(fd);
}

void WriteMarker() {
  SetExitProc(previousExit);
  WriteFile(markerPath, "exit chain ran\n");
}

void SetCursorShape(std::uint16_t lines) {
  BiosRegisters regs;
  regs.SetAh(0x01);
  regs.cx = lines;
  Int10h(regs);
}

std::string Hex(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

void DrawTestCard() {
  ConsoleSetAttr(0x07);
  ConsoleClearWindow();
  // Row 1: the sixteen foregrounds on black, each as its own hex digit.
  ConsoleGoTo(1, 1);
  ConsoleWrite("FG:");
  for (int f = 0; f < 16; ++f) {
    ConsoleSetAttr(static_cast<std::uint8_t>(f));
    ConsoleWriteChar(static_cast<std::uint8_t>("0123456789ABCDEF"[f]));
  }
  // Row 2: the eight backgrounds under white, then a blinking cell.
  ConsoleSetAttr(0x07);
  ConsoleGoTo(1, 2);
  ConsoleWrite("BG:");
  for (int b = 0; b < 8; ++b) {
    ConsoleSetAttr(static_cast<std::uint8_t>(b << 4 | 0x0F));
    ConsoleWriteChar(static_cast<std::uint8_t>('0' + b));
  }
  ConsoleSetAttr(0x8E);
  ConsoleWriteChar('K');
  // Row 3: glyphs of code page 437.
  ConsoleSetAttr(0x07);
  ConsoleGoTo(1, 3);
  ConsoleWrite("GL:");
  ConsoleWrite(std::string_view("\xC9\xCD\xBB\xBA\xC8\xBC\xFE\x01\x02\x03\xB0\xB1\xB2\xDB\xC4\xB3\xDA\xBF\xC0\xD9\x7F\x80\xE1\x10\x11"));
  ConsoleGoTo(1, 4);
  ConsoleWrite("PID:" + std::to_string(getpid()));
  // Row 6: bytes a caller could send to take over a terminal; video memory
  // shows them as glyphs and they must reach the terminal as nothing else.
  ConsoleGoTo(1, 6);
  ConsoleWrite(std::string_view("ES:\x1b[2J\x1b]0;x\x1b\\\x1b[?1049l\x9b" "31m"));
  ConsoleGoTo(1, 5);
  ConsoleWrite("READY");
}

void ShowKey(int count, const std::string& code) {
  // "N:<count> <code> #<count>". The count on the right goes out after the
  // code: the terminal is sent each frame from left to right, so once it
  // shows that count it shows the code before it. The count on the left is
  // written last: the video memory is read from left to right too, so a
  // frame that read it read the new code after it. A test waits for both.
  const std::string countText = std::to_string(count);
  const std::string prefix = "N:" + countText + " ";
  ConsoleSetAttr(0x07);
  ConsoleGoTo(static_cast<std::uint8_t>(prefix.size() + 1), 10);
  ConsoleWrite(code + " #" + countText);
  ConsoleClearToEol();
  ConsoleGoTo(1, 10);
  ConsoleWrite(prefix);
  ConsoleGoTo(40, 20);
}

void ReadToTheEnd(const std::string& name) {
  DosHandle handle = kNoHandle;
  IoCheck(DosOpen(name, 0, handle), "open", name);
  static std::uint8_t buffer[0xFFFF];
  std::uint16_t got = 0;
  do {
    IoCheck(DosRead(handle, buffer, sizeof buffer, got), "read", name);
  } while (got > 0);
  IoCheck(DosClose(handle), "close", name);
}

}  // namespace

int main(int argc, char** argv) {
  PlatformStartup(argc, argv);
  const std::string mode = ParamStr(1).Str();
  markerPath = ParamStr(2).Str();
  readyPath = ParamStr(3).Str();
  ConsoleInit();
  if (!markerPath.empty()) {
    previousExit = ExitProc();
    SetExitProc(WriteMarker);
  }
  DrawTestCard();
  ShowKey(0, "-");
  if (!readyPath.empty()) WriteFile(readyPath, "ready\n");
  if (mode == "read") ReadToTheEnd(ParamStr(4).Str());

  for (int count = 1;; ++count) {
    const std::uint8_t c = ReadKey();
    if (c == 'q') break;
    std::string code = "K:" + Hex(c);
    if (c == 0) code += " " + Hex(ReadKey());
    if (c == 'h') SetCursorShape(0x2000);
    if (c == 's') SetCursorShape(0x0007);
    if (c == 'b') ConsoleWriteChar(0x07);
    ShowKey(count, code);
  }

  if (mode == "halt") Halt(3);
  if (mode == "ioerror") {
    const std::string missing = markerPath.substr(0, markerPath.find_last_of('/') + 1) + "missing.dat";
    DosHandle handle = kNoHandle;
    IoCheck(DosOpen(missing, 0, handle), "open", missing);
  }
  if (mode == "segv") std::raise(SIGSEGV);
  if (mode == "abort") std::abort();
  return 0;
}
