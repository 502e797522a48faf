#pragma once
// A caller on a tty: a serial port (/dev/ttyS0, /dev/ttyUSB0) or a pty
// slave another program made. Raw; the program's frame sets the speed (the
// nearest standard one), data bits, parity (mark and space too), stop bits
// and break; MCR's DTR and RTS reach the modem, and DCD, DSR, CTS and RI
// come back from it, looked at a few times a second (no descriptor tells
// when they change). HUPCL is cleared and CLOCAL set: the BBS owns the call,
// so neither our close nor a carrier drop hangs the tty up under us; the
// program sees the carrier through DCD. A tty without modem lines (a pty
// slave) shows DCD, DSR and CTS on until it hangs up.

#include <memory>
#include <string>

#include <termios.h>

#include "platform/host/lines/caller_line.h"

class TtyLine : public CallerLine {
 public:
  // Opens the tty at `path`, never as our controlling terminal.
  static std::unique_ptr<TtyLine> Open(const std::string& path, std::string& error);
  // The tty the BBS handed over as descriptor `fd`: used through a fresh
  // open of it (the BBS's file flags stay as they are; if the tty is held
  // exclusively, its flags are put back at the end); `fd` is closed at the
  // end.
  static std::unique_ptr<TtyLine> Adopt(int fd, std::string& error);
  ~TtyLine() override;
  TtyLine(const TtyLine&) = delete;
  TtyLine& operator=(const TtyLine&) = delete;

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void SetOutputs(bool dtr, bool rts) override;
  void SetFormat(const LineFormat& format) override;
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  std::chrono::microseconds NextCheckIn() override;
  void Close() override;

 private:
  TtyLine(int fd, int handedOver);
  bool Prepare(std::string& error);
  void ReadModemLines();

  int fd_;
  int handedOver_;  // the BBS's descriptor, closed at the end; -1: none
  int savedFlags_ = -1;  // its file flags, when fd_ is that descriptor itself
  bool hungUp_ = false;
  bool modemLines_ = false;  // TIOCMGET works
  ModemInputs inputs_{};
  std::chrono::steady_clock::time_point nextLook_{};
  // Until the program raises DTR, a lower one is the power-on MCR of our
  // emulated UART, not the program's wish: it must not hang up the BBS's
  // call before the door has opened the port.
  bool dtrRaised_ = false;
  bool breakOn_ = false;
};

// The program's frame in tty modes: the standard speed nearest to
// 115200 / divisor baud, data bits, parity and stop bits (break is not a
// mode).
void SetFrameModes(termios& modes, const LineFormat& format);
