// The texts a list is made of: megabyte figures and visible widths.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lister/colour_strip.h"
#include "lister/list_builder.h"
#include "lister/megabyte_text.h"

namespace {

TEST(MegabyteText, OneDecimalHalvesAwayFromZero) {
  constexpr double kMb = 1048576.0;
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0.0"},
      {-0.0, "0.0"},
      {1572864, "1.5"},
      {1.25 * kMb, "1.3"},  // exact halves
      {-1.25 * kMb, "-1.3"},
      {0.25 * kMb, "0.3"},
      {0.75 * kMb, "0.8"},
      {2.75 * kMb, "2.8"},
      {-0.25 * kMb, "-0.3"},
      {1310719, "1.2"},  // just below and above a half
      {1310721, "1.3"},
      {0.15 * kMb, "0.1"},  // 0.15 is stored as 0.1499...
      {0.45 * kMb, "0.5"},  // 0.45 is stored as 0.4500...01
      {10443817, "10.0"},   // 9.96 carries into the units
      {1048575, "1.0"},
      {52428, "0.0"},
      {-1, "-0.0"},  // a negative amount keeps its sign
      {5497558138880.0, "5242880.0"},  // 5 TB
      {1e30, "999999999999999.9"},     // no record holds this much: the figure stops
      {-1e30, "-999999999999999.9"},
      {std::numeric_limits<double>::max(), "999999999999999.9"},
      {std::numeric_limits<double>::denorm_min(), "0.0"},
      {std::numeric_limits<double>::infinity(), "Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MegabyteText(c.bytes), c.text) << "bytes " << c.bytes;
  }
}

TEST(StripColourCodes, RemovesAtXAndTheTwoCharactersAfter) {
  const struct {
    const char* text;
    const char* visible;
  } cases[] = {
      {"@X0Fabc", "abc"},
      {"a@X07b@X1Fc", "abc"},
      {"@x07lower", "@x07lower"},  // small x is no code
      {"end@X0", "end"},           // fewer than two left
      {"end@X", "end"},
      {"@@X12X34", ""},      // removing one code makes the next
      {"@X@X0712", "0712"},  // the two after "@X" go whatever they are
      {"@ X01", "@ X01"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripColourCodes(c.text), c.visible) << c.text;
  }
}

TEST(ListLayout, LogoAndTitleStayWithinTheirWidths) {
  for (auto logo : kLogoLines) {
    std::string_view art = logo;
    if (art.starts_with("@CLS@")) art.remove_prefix(5);
    EXPECT_LE(art.size(), 76u) << logo;
  }
  EXPECT_TRUE(kLogoLines[0].starts_with("@CLS@@X03"));
  EXPECT_EQ(kRuleLine, "@X01" + std::string(79, '='));
  EXPECT_TRUE(kTitleLine.starts_with("@X03      "));
  EXPECT_TRUE(kTitleLine.ends_with("@X07  <User> [<MbUp>/<MbDown>]"));
}

}  // namespace
