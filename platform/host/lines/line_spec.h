#pragma once
// What DOOR_COM<n> asks for: the kind of line behind port n's UART, where
// that line is, and where the UART sits.
//
//   /dev/ttyS0              a tty device (serial port, USB adapter, a pty
//                           slave another program made)
//   pty:PATH                a pseudo-terminal of our own, its far end linked
//                           at PATH for a terminal program
//   telnet:HOST:PORT        listen there for one telnet caller
//   tcp:HOST:PORT           the same, raw bytes
//   fd:N                    a connected socket or tty handed over as
//                           descriptor N ("fd:N,telnet": the stream is telnet,
//                           negotiated by the BBS; "fd:N,telnet,negotiate":
//                           by nobody yet, so the door offers its options)
//   stdio                   the door's own standard input and output
//
// followed by options, each after a comma: "paced" (one character time per
// byte at the program's baud rate), "base=0x2F8" and "irq=3" (the UART
// elsewhere than at the port's standard place), "uart=8250b|16450|16550|
// 16550a" (the chip; 16550a when not given), "utf8" (the caller's terminal
// is UTF-8: code page 437 goes out as its characters' UTF-8 and comes back
// from it; a telnet line also offers CHARSET; a DEL typed is Backspace),
// "del=bs" (the caller's Backspace key sends DEL: the door gets BS).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/uart16550.h"

enum class LineKind : std::uint8_t { Tty, Pty, Telnet, Tcp, Fd, Stdio };

constexpr int kLinePorts = 8;  // DOOR_COM1 .. DOOR_COM8

struct LineSpec {
  LineKind kind = LineKind::Stdio;
  std::string path;         // Tty, Pty
  std::string host;         // Telnet, Tcp: a name or a numeric address
  std::uint16_t port = 0;   // Telnet, Tcp; 0 takes any free port
  int fd = -1;              // Fd
  bool telnet = false;      // Fd: the stream is telnet
  bool negotiate = false;   // Fd with telnet: nobody has negotiated, we do
  bool utf8 = false;        // any kind: translated for a UTF-8 terminal
  bool delIsBackspace = false;  // any kind: DEL from the caller becomes BS
  UartConfig uart;          // base, IRQ, chip and pacing
};

struct LineSpecResult {
  bool ok = false;
  LineSpec setting;
  std::string error;  // why the value cannot be used, when !ok
};

// The UART's standard base port and IRQ for port index 0-7 (COM1-COM8).
UartConfig StandardUart(int portIndex);

// Parses the value of DOOR_COM<portIndex + 1>.
LineSpecResult ParseLineSpec(std::string_view value, int portIndex);

// DOOR_COM3 for port index 2.
std::string LineVariable(int portIndex);
