// Spreading a payment over open invoices and fitting an edited row.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/payments/Zuordnung.h"

namespace {

using payments::zuordnungszeile;

struct spread_case {
  const char* name;
  std::vector<double> offen;
  double betrag;
  std::vector<double> gezahlt;
  double ueberzahlung;
};

TEST(Allocation, SpreadsTheAmountOverTheRowsInOrder) {
  const spread_case cases[] = {
      {"less than open", {60, 70}, 100, {60, 40}, 0},
      {"more than open", {60, 70}, 150, {60, 70}, 20},
      {"exactly open", {60, 70}, 130, {60, 70}, 0},
      {"nothing", {60, 70}, 0, {0, 0}, 0},
      {"first row only in part", {60, 70}, 25, {25, 0}, 0},
  };
  for (const spread_case& c : cases) {
    std::vector<zuordnungszeile> rows;
    // The proposal lists each row paid in full, as a new payment does.
    for (const double o : c.offen) rows.push_back({o, o, 0});
    const double rest = payments::verteilen(rows, c.betrag);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_DOUBLE_EQ(rows[i].gezahlt, c.gezahlt[i]) << c.name << " row " << i;
      EXPECT_DOUBLE_EQ(rows[i].noch_offen(), c.offen[i] - c.gezahlt[i]) << c.name << " row " << i;
    }
    EXPECT_DOUBLE_EQ(payments::ueberzahlung(rest), c.ueberzahlung) << c.name;
  }
}

// A stored payment keeps its allocation: rows that take less than they have
// open are not raised, only cut where the amount or the open value no
// longer covers them.
TEST(Allocation, AStoredAllocationIsKeptAsItWasSaved) {
  struct keep_case {
    const char* name;
    std::vector<zuordnungszeile> rows;
    double betrag;
    std::vector<double> gezahlt;
    double ueberzahlung;
  };
  const keep_case cases[] = {
      {"split by hand", {{150, 100, 0}, {50, 32.2, 0}}, 132.2, {100, 32.2}, 0},
      {"part left as overpayment", {{150, 100, 0}, {50, 0, 0}}, 132.2, {100, 0}, 32.2},
      {"amount lowered since", {{150, 100, 0}, {50, 32.2, 0}}, 110, {100, 10}, 0},
      {"paid beyond what is open", {{80, 100, 0}, {50, 32.2, 0}}, 132.2, {80, 32.2}, 20},
  };
  for (const keep_case& c : cases) {
    std::vector<zuordnungszeile> rows = c.rows;
    const double rest = payments::behalten(rows, c.betrag);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i].gezahlt, c.gezahlt[i], 1e-9) << c.name << " row " << i;
    EXPECT_NEAR(payments::ueberzahlung(rest), c.ueberzahlung, 1e-9) << c.name;
  }
}

TEST(Allocation, AnEditedDiscountYieldsToWhatIsPaid) {
  // Rows above keep what the user left there; the edited row steps its
  // discount down until paid plus discount fit the open amount.
  std::vector<zuordnungszeile> rows = {{50, 30, 0}, {100, 100, 3}, {40, 40, 0}};
  double rest = payments::zeile_bearbeitet(rows, 1, 200);
  EXPECT_DOUBLE_EQ(rows[0].gezahlt, 30);
  EXPECT_DOUBLE_EQ(rows[1].gezahlt, 100);
  EXPECT_NEAR(rows[1].skonto, 0, 1e-9);
  EXPECT_DOUBLE_EQ(rows[2].gezahlt, 40);
  EXPECT_NEAR(payments::ueberzahlung(rest), 30, 1e-9);

  rows = {{50, 30, 0}, {100, 97, 3}, {40, 40, 0}};
  rest = payments::zeile_bearbeitet(rows, 1, 200);
  EXPECT_DOUBLE_EQ(rows[1].gezahlt, 97);
  EXPECT_DOUBLE_EQ(rows[1].skonto, 3);
  EXPECT_DOUBLE_EQ(rows[1].beglichen(), 100);
  EXPECT_NEAR(payments::ueberzahlung(rest), 33, 1e-9);

  // A discount above the open amount is cut to it, nothing paid.
  rows = {{20, 20, 25}};
  payments::zeile_bearbeitet(rows, 0, 20);
  EXPECT_NEAR(rows[0].skonto, 0, 1e-9);
  EXPECT_DOUBLE_EQ(rows[0].gezahlt, 20);
}

TEST(Allocation, TheDiscountStepsDownByWholeCentsOfItsDecimalValue) {
  // 1,015 less a cent is 1,005, whose binary form lies below it: rounded as
  // a double it would give 1,00 and change the amount the user paid.
  std::vector<zuordnungszeile> rows = {{10.01, 9, 1.015}};
  payments::zeile_bearbeitet(rows, 0, 20);
  EXPECT_DOUBLE_EQ(rows[0].skonto, 1.01);
  EXPECT_NEAR(rows[0].gezahlt, 9, 1e-9);
}

TEST(Allocation, AnEditedRowCannotPayMoreThanIsLeft) {
  std::vector<zuordnungszeile> rows = {{60, 60, 0}, {70, 70, 0}};
  const double rest = payments::zeile_bearbeitet(rows, 1, 80);
  EXPECT_DOUBLE_EQ(rows[0].gezahlt, 60);
  EXPECT_DOUBLE_EQ(rows[1].gezahlt, 20);
  EXPECT_DOUBLE_EQ(rows[1].skonto, 0);
  EXPECT_DOUBLE_EQ(payments::ueberzahlung(rest), 0);
}

TEST(Allocation, TypedAmountsAreCleaned) {
  const std::pair<const char*, const char*> cases[] = {
      {"1-2,3,4", "12,34"}, {"-12,5", "-12,5"}, {"--1", "-1"}, {"100", "100"}, {",,5", ",5"}, {"", ""}};
  for (const auto& [typed, cleaned] : cases) EXPECT_EQ(payments::betrag_bereinigen(typed), cleaned) << typed;
}

}  // namespace
