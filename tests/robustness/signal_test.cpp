// The ending signals at any moment of a remote call: SIGTERM, SIGHUP and
// SIGINT end the run through the exit chain and then kill it by that
// signal, with the sysop's terminal restored, the caller's line closed and
// the BBS's files intact (the drop file the original or a whole new one,
// nothing left beside it). SIGKILL leaves the terminal to `reset`, but the
// files are as intact.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <string>

#include "tests/robustness/remote_call.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Point {
  Moment moment;
  milliseconds wait;
  int signal;
};

std::string SignalAt(const Point& point, milliseconds& took) {
  RemoteCall call;
  if (!call.GoTo(point.moment, point.wait)) return call.Failure();
  const auto since = Clock::now();
  if (!call.door.Signal(point.signal)) return "the door was gone before the signal";
  const bool killed = point.signal == SIGKILL;
  std::string wrong = call.Leftovers({128 + point.signal}, since, RemoteCall::kEndBound, !killed, killed);
  took = call.EndTook();
  if (wrong.empty() && !call.caller.WaitForClose(std::chrono::seconds(10))) wrong = "the caller's line stayed open";
  return wrong;
}

std::string Name(const Point& point) {
  return std::string(sigabbrev_np(point.signal)) + "_" + PointTestName(point.moment, point.wait);
}

class Signals : public testing::TestWithParam<Point> {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(Signals, EndCleanly) {
  milliseconds took{0};
  EXPECT_EQ(SignalAt(GetParam(), took), "");
}

INSTANTIATE_TEST_SUITE_P(Points, Signals,
                         testing::Values(Point{Moment::StartUp, milliseconds(0), SIGTERM},
                                         Point{Moment::Prompt, milliseconds(50), SIGHUP},
                                         Point{Moment::Prompt, milliseconds(0), SIGINT},
                                         Point{Moment::MidList, milliseconds(300), SIGTERM},
                                         Point{Moment::Chat, milliseconds(50), SIGHUP},
                                         Point{Moment::Drain, milliseconds(100), SIGINT},
                                         Point{Moment::Prompt, milliseconds(0), SIGKILL},
                                         Point{Moment::MidList, milliseconds(200), SIGKILL}),
                         [](const testing::TestParamInfo<Point>& info) { return Name(info.param); });

// scripts/soak: SIGTERM, SIGHUP and SIGINT at 100 random points, SIGKILL
// at 20.
TEST(SignalsSoak, RandomPoints) {
  if (!SoakMode()) GTEST_SKIP() << "a soak run only (scripts/soak)";
  signal(SIGPIPE, SIG_IGN);
  std::mt19937 random(SoakSeed() + 1);
  const int ending[] = {SIGTERM, SIGHUP, SIGINT};
  int wrong = 0, killWrong = 0;
  milliseconds longest{0};
  for (int i = 0; i < 120; ++i) {
    const int signal = i < 100 ? ending[random() % 3] : SIGKILL;
    const auto moment = static_cast<Moment>(random() % 5);
    // A wait inside the moment: the list of this call lasts about a second
    // on its paced line and the drain less, so a later signal would find
    // the run already ended.
    const unsigned within = moment == Moment::MidList ? 600 : moment == Moment::Drain ? 300 : 1500;
    const Point point{moment, milliseconds(random() % within), signal};
    milliseconds took{0};
    const std::string what = SignalAt(point, took);
    if (signal != SIGKILL) longest = std::max(longest, took);
    if (!what.empty()) {
      ++(signal == SIGKILL ? killWrong : wrong);
      ADD_FAILURE() << Name(point) << ": " << what;
    }
  }
  SoakReport("signals: TERM/HUP/INT at 100 points (seed " + std::to_string(SoakSeed() + 1) + "), " +
             std::to_string(wrong) + " left something wrong, longest end " + std::to_string(longest.count()) +
             " ms; KILL at 20 points, " + std::to_string(killWrong) + " left the files or the line wrong");
}

}  // namespace
