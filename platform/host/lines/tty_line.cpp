#include "platform/host/lines/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>

#include "platform/host/lines/nonblocking_io.h"

namespace {

// DCD and its friends have no descriptor to wake us: they are read this
// often, a few times a second, which is quicker than any door notices.
constexpr auto kModemLook = std::chrono::milliseconds(250);

constexpr double kUartClockBaud = 115200.0;

struct TtySpeed {
  unsigned baud;
  speed_t constant;
};
constexpr std::array<TtySpeed, 17> kSpeeds = {{
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200},
    {300, B300}, {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
}};

tcflag_t DataBitsFlag(std::uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

tcflag_t ParityFlags(LineParity parity) {
  switch (parity) {
    case LineParity::Odd: return PARENB | PARODD;
    case LineParity::Even: return PARENB;
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark).
    case LineParity::Mark: return PARENB | CMSPAR | PARODD;
    case LineParity::Space: return PARENB | CMSPAR;
    case LineParity::None: break;
  }
  return 0;
}

speed_t NearestSpeed(std::uint16_t divisor) {
  const double wanted = kUartClockBaud / (divisor == 0 ? 65536.0 : divisor);
  const TtySpeed* best = &kSpeeds[0];
  for (const TtySpeed& speed : kSpeeds) {
    if (std::fabs(speed.baud - wanted) < std::fabs(best->baud - wanted)) best = &speed;
  }
  return best->constant;
}

// An ioctl whose failure changes nothing for the program: the line stays as
// it was, and the program sees the modem's answer in MSR.
void TryIoctl(int fd, unsigned long request, int* argument = nullptr) {
  [[maybe_unused]] const int ignored = argument ? ioctl(fd, request, argument) : ioctl(fd, request);
}

}  // namespace

void SetFrameModes(termios& modes, const LineFormat& format) {
  modes.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  modes.c_cflag |= DataBitsFlag(format.dataBits) | ParityFlags(format.parity) | (format.stopBits >= 2 ? CSTOPB : 0);
  const speed_t speed = NearestSpeed(format.divisor);
  cfsetispeed(&modes, speed);
  cfsetospeed(&modes, speed);
}

std::unique_ptr<TtyLine> TtyLine::Open(const std::string& path, std::string& error) {
  // O_NONBLOCK on our own open: it also keeps open from waiting for a
  // carrier the modem has not raised.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open: " + ErrnoText(errno);
    return nullptr;
  }
  std::unique_ptr<TtyLine> line(new TtyLine(fd, -1));
  if (!line->Prepare(error)) return nullptr;
  return line;
}

std::unique_ptr<TtyLine> TtyLine::Adopt(int fd, std::string& error) {
  int own = ReopenNonBlocking(fd, O_RDWR, error);
  int savedFlags = -1;
  if (own < 0) {
    // A tty held exclusively (TIOCEXCL) opens for nobody else: then the
    // BBS's own description is made non-blocking for the run, and given
    // back as it was at the end (the BBS waits for the door meanwhile).
    savedFlags = fcntl(fd, F_GETFL);
    if (savedFlags < 0 || fcntl(fd, F_SETFL, savedFlags | O_NONBLOCK) != 0) return nullptr;
    error.clear();
    own = fd;
  }
  std::unique_ptr<TtyLine> line(new TtyLine(own, fd));
  line->savedFlags_ = savedFlags;
  if (!line->Prepare(error)) {
    line->handedOver_ = -1;  // a failed start leaves the BBS's descriptor open
    if (own == fd) {
      fcntl(fd, F_SETFL, savedFlags);
      line->fd_ = -1;
    }
    return nullptr;
  }
  return line;
}

TtyLine::TtyLine(int fd, int handedOver) : fd_(fd), handedOver_(handedOver) {}

TtyLine::~TtyLine() { TtyLine::Close(); }

bool TtyLine::Prepare(std::string& error) {
  termios modes{};
  if (tcgetattr(fd_, &modes) != 0) {
    error = errno == ENOTTY ? "not a terminal" : "cannot read its settings: " + ErrnoText(errno);
    return false;
  }
  cfmakeraw(&modes);
  modes.c_cflag |= CLOCAL | CREAD;
  modes.c_cflag &= ~(HUPCL | CRTSCTS);
  modes.c_iflag &= ~(IXON | IXOFF | IXANY);
  // One byte or more per read; with VMIN 0 an empty read would look like a
  // hang-up.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &modes) != 0) {
    error = "cannot set it up: " + ErrnoText(errno);
    return false;
  }
  int bits = 0;
  modemLines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  ReadModemLines();
  return true;
}

void TtyLine::ReadModemLines() {
  nextLook_ = std::chrono::steady_clock::now() + kModemLook;
  if (hungUp_) {
    inputs_ = {};
    return;
  }
  if (!modemLines_) {
    inputs_ = ModemInputs{true, true, true, false};
    return;
  }
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) {
    if (errno == EIO || errno == ENODEV || errno == ENXIO) {
      hungUp_ = true;  // unplugged
      inputs_ = {};
    }
    return;
  }
  inputs_ = ModemInputs{(bits & TIOCM_CAR) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CTS) != 0,
                        (bits & TIOCM_RNG) != 0};
}

std::size_t TtyLine::Read(std::uint8_t* data, std::size_t room) {
  if (hungUp_ || room == 0) return 0;
  const IoResult got = ReadFile(fd_, data, room);
  if (got.ended) {
    hungUp_ = true;
    inputs_ = {};
  }
  return got.bytes;
}

std::size_t TtyLine::Write(const std::uint8_t* data, std::size_t size) {
  if (hungUp_) return size;
  const IoResult put = WriteFile(fd_, data, size);
  if (put.ended) {
    hungUp_ = true;
    inputs_ = {};
    return size;
  }
  return put.bytes;
}

ModemInputs TtyLine::Inputs() {
  if (!hungUp_ && std::chrono::steady_clock::now() >= nextLook_) ReadModemLines();
  return hungUp_ ? ModemInputs{} : inputs_;
}

void TtyLine::SetOutputs(bool dtr, bool rts) {
  if (hungUp_ || !modemLines_) return;
  if (dtr) dtrRaised_ = true;
  int raise = (rts ? TIOCM_RTS : 0) | (dtr ? TIOCM_DTR : 0);
  int lower = (rts ? 0 : TIOCM_RTS) | (dtr || !dtrRaised_ ? 0 : TIOCM_DTR);
  if (raise != 0) TryIoctl(fd_, TIOCMBIS, &raise);
  if (lower != 0) TryIoctl(fd_, TIOCMBIC, &lower);
}

void TtyLine::SetFormat(const LineFormat& format) {
  if (hungUp_) return;
  termios modes{};
  // TCSANOW: waiting for the output to drain would block the machine
  // thread. A tty that refuses keeps its frame; the bytes still flow.
  if (tcgetattr(fd_, &modes) == 0) {
    SetFrameModes(modes, format);
    [[maybe_unused]] const int ignored = tcsetattr(fd_, TCSANOW, &modes);
  }
  if (format.breakOn != breakOn_) {
    breakOn_ = format.breakOn;
    TryIoctl(fd_, breakOn_ ? TIOCSBRK : TIOCCBRK);
  }
}

void TtyLine::AddPollFds(std::vector<pollfd>& fds, bool wantRead, bool wantWrite) {
  if (hungUp_ || !(wantRead || wantWrite)) return;
  fds.push_back(pollfd{fd_, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0});
}

std::chrono::microseconds TtyLine::NextCheckIn() {
  if (hungUp_ || !modemLines_) return std::chrono::microseconds(-1);
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(nextLook_ - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::microseconds(0));
}

void TtyLine::Close() {
  if (fd_ >= 0) {
    if (breakOn_) TryIoctl(fd_, TIOCCBRK);
    if (savedFlags_ >= 0) fcntl(fd_, F_SETFL, savedFlags_);
    if (fd_ != handedOver_) close(fd_);
  }
  fd_ = -1;
  if (handedOver_ >= 0) close(handedOver_);
  handedOver_ = -1;
  hungUp_ = true;
}
