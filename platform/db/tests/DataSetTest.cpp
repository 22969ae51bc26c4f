#include <gtest/gtest.h>

#include "TestData.h"

using dbtest::numbered;
using dbtest::walk;

TEST(DataSetNavigation, WalkVisitsEveryRecordOnceInBothDirections) {
  auto ds = numbered(1000);
  std::vector<int> expected(1000);
  for (int i = 0; i < 1000; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(walk(*ds), expected);

  std::vector<int> backwards;
  ds->Last();
  while (!ds->Bof()) {
    backwards.push_back(ds->FieldByName("Nr").AsInteger());
    ds->Prior();
  }
  EXPECT_EQ(backwards, std::vector<int>(expected.rbegin(), expected.rend()));
  EXPECT_EQ(ds->RecordCount(), 1000);
}
