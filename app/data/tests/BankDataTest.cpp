// IBAN, BIC and creditor-identifier checks: the verdict and the reason the
// user reads, for the values users type.

#include <gtest/gtest.h>

#include <string>

#include "app/data/BankData.h"
#include "app/data/testing/BankSamples.h"

namespace {

// The shared samples pair each typed value with the form to be stored. An empty stored form marks
// a value that must still be a fault after normalising, and which fault it is stays open here.
TEST(BankData, IbansAsTypedAreNormalisedAndChecked) {
  for (const auto& sample : data::testing::iban_samples()) {
    SCOPED_TRACE(sample.what);
    const std::string stored = data::normalized_bank_id(sample.entered);
    if (sample.stored.empty()) {
      EXPECT_NE(data::iban_fault(stored), "");
    } else {
      EXPECT_EQ(stored, sample.stored);
      EXPECT_EQ(data::iban_fault(stored), "");
    }
  }
}

// Both values are the sound DE02120300000000202051 apart from letter case or blanks, so each shows
// that one deviation alone is enough for a fault.
TEST(BankData, AnIbanNotNormalisedIsAFault) {
  // The checks never mend: whoever stores or writes normalises first.
  EXPECT_NE(data::iban_fault("de02120300000000202051"), "");
  EXPECT_NE(data::iban_fault("DE02 1203 0000 0000 2020 51"), "");
}

TEST(BankData, TheReasonNamesWhatIsWrong) {
  EXPECT_EQ(data::iban_fault(""), "IBAN fehlt");
  EXPECT_EQ(data::iban_fault("DE03120300000000202051"), "Prüfziffer der IBAN falsch");
  EXPECT_EQ(data::iban_fault("DE0212030000000020205"), "IBAN hat 21 Zeichen, für DE gehören 22 dazu");
  // One reason covers three cases: letters that are no known country, letters in place of the
  // check digits, and a text that ends before them.
  EXPECT_EQ(data::iban_fault("XX02120300000000202051"), "IBAN beginnt nicht mit einem Ländercode und zwei Prüfziffern");
  EXPECT_EQ(data::iban_fault("DEXX120300000000202051"), "IBAN beginnt nicht mit einem Ländercode und zwei Prüfziffern");
  EXPECT_EQ(data::iban_fault("DE"), "IBAN beginnt nicht mit einem Ländercode und zwei Prüfziffern");
  // Check digits that pass mod 97 but are never issued.
  for (const char* alias : {"DE99120300000000202051", "DE00120300000001000009", "DE01120300000001000088"})
    EXPECT_EQ(data::iban_fault(alias), "Prüfziffern " + std::string(alias).substr(2, 2) +
                                           " der IBAN gibt es nicht, sie liegen zwischen 02 und 98");
}

TEST(BankData, Bics) {
  struct fall {
    const char* bic;
    bool sound;
  };
  // Only 8 or 11 characters pass. Position matters for digits: the 2 in NWBKGB2L is accepted
  // seventh where the 1 in COBADE1F is not, and GENODEF1S04 may have a 1 eighth where COBADEFO may
  // not have the letter O.
  for (const fall& f : {fall{"COBADEFF", true}, fall{"COBADEFFXXX", true}, fall{"NWBKGB2L", true},
                        fall{"GENODEF1S04", true}, fall{"cobadeffxxx", false}, fall{"COBADEF", false},
                        fall{"COBADEFFXX", false}, fall{"COBADEFFXXXX", false}, fall{"C0BADEFF", false},
                        fall{"COBADE1F", false}, fall{"COBADEFO", false}, fall{"COBADEFF-XX", false}, fall{"", false}}) {
    SCOPED_TRACE(f.bic);
    EXPECT_EQ(data::bic_fault(f.bic).empty(), f.sound);
  }
  EXPECT_EQ(data::normalized_bank_id(" cobadeff xxx "), "COBADEFFXXX");
}

TEST(BankData, CreditorIdentifiers) {
  for (const auto& sample : data::testing::creditor_id_samples()) {
    SCOPED_TRACE(sample.what);
    const std::string stored = data::normalized_bank_id(sample.entered);
    if (sample.stored.empty()) {
      EXPECT_NE(data::creditor_id_fault(stored), "");
    } else {
      EXPECT_EQ(stored, sample.stored);
      EXPECT_EQ(data::creditor_id_fault(stored), "");
    }
  }
  // 99 is outside 02 to 98 too, but it fails mod 97 here, so the reason is the wrong check digit.
  // 01 below stands in for the correct 98 (98 - 97 = 1), passes mod 97 and gets the range reason
  // instead.
  EXPECT_EQ(data::creditor_id_fault("DE99ZZZ09999999999"), "Prüfziffer der Gläubiger-Id falsch");
  EXPECT_EQ(data::creditor_id_fault(""), "Gläubiger-Id fehlt");
  EXPECT_EQ(data::creditor_id_fault("DE01ZZZ09999999999"),
            "Prüfziffern 01 der Gläubiger-Id gibt es nicht, sie liegen zwischen 02 und 98");
  // Another country's identifier is checked by the same rule, whatever its
  // length: the Austrian test id.
  EXPECT_EQ(data::creditor_id_fault("AT61ZZZ01234567890"), "");
}

}  // namespace
