#pragma once
// stdio: the caller is on the door's own standard input and output, as a
// Linux BBS host runs a door for a caller it bridges itself (telnet done by
// the BBS). Raw bytes; carrier until end of file, a hang-up or an error on
// either. A terminal among them is put in raw mode for the run and given
// back as it was at the end.

#include <memory>
#include <string>

#include <termios.h>

#include "platform/host/lines/caller_line.h"

class StdioLine : public CallerLine {
 public:
  // The line on descriptors `in` and `out` (0 and 1 in a real run).
  static std::unique_ptr<StdioLine> Open(int in, int out, std::string& error);
  ~StdioLine() override;
  StdioLine(const StdioLine&) = delete;
  StdioLine& operator=(const StdioLine&) = delete;

  std::size_t Read(std::uint8_t* data, std::size_t room) override;
  std::size_t Write(const std::uint8_t* data, std::size_t size) override;
  ModemInputs Inputs() override;
  void AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) override;
  void Close() override;

 private:
  // One direction: a socket used as it is, anything else through an own
  // non-blocking open of the same file.
  struct End {
    int fd = -1;         // what we read or write
    bool socket = false;
    bool own = false;    // fd is our fresh open, closed at the end
  };
  // A terminal we put in raw mode and the modes it had.
  struct Terminal {
    int fd = -1;
    termios saved{};
  };

  StdioLine() = default;
  static bool OpenEnd(int fd, int access, End& end, std::string& error);
  bool MakeRaw(int fd, std::string& error);

  End in_;
  End out_;
  Terminal terminals_[2];
  bool hungUp_ = false;
};
