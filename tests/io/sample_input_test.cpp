/*
 * Runs the region parser over a table of texts: accepted forms must fill the chromosome and both
 * inclusive ends, refused ones must be quoted in the error.
 */
#include "io/sample_input.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ParseRegion, AcceptsTheThreeFormsAndRefusesTheRest) {
  // An open end is stored as this largest value: "X:100-" gives 100 to kEnd, and a bare chromosome
  // starts at 1.
  constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();
  struct RegionCase {
    std::string text;
    bool valid;
    std::string chromosome;
    int64_t from, to;
  };
  const std::vector<RegionCase> cases = {
      {"22", true, "22", 1, kEnd},
      {"chr22:15,000,000-16000000", true, "chr22", 15000000, 16000000},
      {"X:100-", true, "X", 100, kEnd},
      {"22:5-5", true, "22", 5, 5},
      {"22:6-5", false, "", 0, 0},
      {"22:0-5", false, "", 0, 0},
      {"22:5", false, "", 0, 0},
      {"22:a-5", false, "", 0, 0},
      {":1-5", false, "", 0, 0},
      {"", false, "", 0, 0},
  };
  for (const RegionCase& c : cases) {
    qm::Region region;
    std::ostringstream err;
    ASSERT_EQ(qm::Parse_region(c.text, region, err), c.valid) << c.text;
    if (!c.valid) {
      // Searching with the quotes keeps the check meaningful for the empty text, which must show
      // up as ''.
      EXPECT_NE(err.str().find("'" + c.text + "'"), std::string::npos) << err.str();
      continue;
    }
    EXPECT_EQ(region.chromosome, c.chromosome);
    EXPECT_EQ(region.from, c.from);
    EXPECT_EQ(region.to, c.to);
  }
}

}  // namespace
