// A remote caller who hangs up at any moment of the call: start-up, the
// prompt, the middle of the list, chat, the shutdown's drain. Every run
// ends soon with status 0, the drop file is the original or its write-back
// (time left, carrier lost), nothing is left in the BBS directory (the
// list file included) and the sysop's terminal is restored.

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
};

std::string HangUpAt(const Point& point, milliseconds& took) {
  RemoteCall call;
  if (!call.GoTo(point.moment, point.wait)) return call.Failure();
  call.caller.Close();
  const std::string wrong = call.Leftovers({0}, Clock::now(), RemoteCall::kEndBound);
  took = call.EndTook();
  return wrong;
}

class HangUp : public testing::TestWithParam<Point> {
 protected:
  static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_P(HangUp, EndsCleanly) {
  milliseconds took{0};
  EXPECT_EQ(HangUpAt(GetParam(), took), "");
}

INSTANTIATE_TEST_SUITE_P(Points, HangUp,
                         testing::Values(Point{Moment::StartUp, milliseconds(0)},
                                         Point{Moment::StartUp, milliseconds(30)},
                                         Point{Moment::Prompt, milliseconds(0)},
                                         Point{Moment::Prompt, milliseconds(200)},
                                         Point{Moment::MidList, milliseconds(0)},
                                         Point{Moment::MidList, milliseconds(600)},
                                         Point{Moment::Chat, milliseconds(100)},
                                         Point{Moment::Drain, milliseconds(0)},
                                         Point{Moment::Drain, milliseconds(300)}),
                         [](const testing::TestParamInfo<Point>& info) {
                           return PointTestName(info.param.moment, info.param.wait);
                         });

// scripts/soak: 100 random points.
TEST(HangUpSoak, AHundredRandomPoints) {
  if (!SoakMode()) GTEST_SKIP() << "a soak run only (scripts/soak)";
  signal(SIGPIPE, SIG_IGN);
  std::mt19937 random(SoakSeed());
  int wrong = 0;
  milliseconds longest{0};
  for (int i = 0; i < 100; ++i) {
    const Point point{static_cast<Moment>(random() % 5), milliseconds(random() % 1500)};
    milliseconds took{0};
    const std::string what = HangUpAt(point, took);
    longest = std::max(longest, took);
    if (!what.empty()) {
      ++wrong;
      ADD_FAILURE() << MomentName(point.moment) << " +" << point.wait.count() << " ms: " << what;
    }
  }
  SoakReport("hang-ups: 100 points (seed " + std::to_string(SoakSeed()) + "), " + std::to_string(wrong) +
             " left something wrong; longest end after the hang-up " + std::to_string(longest.count()) + " ms");
}

}  // namespace
