// The fixture's session port records every booking list it is handed and
// answers as the real port does: false for an empty list or an unreachable
// server, so the exports' warning path can be driven.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::booking_list;
using data::testing::company_fixture;

TEST(FixtureSessionPort, BookingListsAreRecordedAndAnswerAsTheServerWould) {
  company_fixture company;
  data::company_session& port = company.session_port();
  struct step {
    bool failing;
    int k;
    std::vector<std::string> lines;
    bool answer;
  };
  const std::vector<step> steps{
      {false, 3, {"a;", "b;"}, true},
      {false, 4, {}, false},
      {true, 5, {"c;"}, false},
      {false, 6, {"d;"}, true},
  };
  std::vector<booking_list> expected;
  for (const step& s : steps) {
    company.fail_booking_lists(s.failing);
    EXPECT_EQ(port.bringebuchungen(s.k, s.lines), s.answer) << s.k;
    expected.push_back({s.k, s.lines});
  }
  EXPECT_EQ(company.booking_lists(), expected);
}

}  // namespace
