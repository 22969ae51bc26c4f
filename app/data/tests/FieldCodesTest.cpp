// Code lists of the coded fields, article names and the small party rules.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/data/ArticleNames.h"
#include "app/data/FieldCodes.h"
#include "app/data/FieldConversions.h"
#include "app/data/PartyRules.h"
#include "platform/rtl/DateTime.h"

namespace {

// Looks up every entry by its code and again by its label. Both lookups must lead back to the same
// entry, so neither a code nor a label may occur twice with a different partner within one list.
TEST(FieldCodes, LabelsRoundTripThroughEveryList) {
  const std::span<const data::code_label> lists[] = {data::party_kinds,     data::salutations,
                                                      data::price_levels,    data::conditions,
                                                      data::dunning_conditions, data::party_states,
                                                      data::address_kinds,   data::mandate_kinds,
                                                      data::barcode_kinds};
  for (const auto& list : lists)
    for (const data::code_label& entry : list) {
      EXPECT_EQ(data::label_of(list, entry.code), entry.label);
      EXPECT_EQ(data::code_of(list, entry.label), entry.code) << entry.label;
    }
  // The two directions report a miss differently: a code that is not in the list gives an empty
  // label, which can be displayed as it is, while an unknown label gives nullopt, so that it
  // cannot be mistaken for code 0.
  EXPECT_EQ(data::label_of(data::mandate_kinds, 15), "");
  EXPECT_EQ(data::label_of(data::barcode_kinds, 10), "");
  EXPECT_EQ(data::code_of(data::price_levels, "händler"), std::nullopt);
}

// Sends each text through six converters, so a row also shows what a converter makes of a word
// from another list. For a word they do not know, the salutation falls back to 0, the state to 2
// and the address kind to 0, while the party kind and the mandate kind answer nullopt.
TEST(FieldCodes, UnknownEntriesAsTheListsSettleThem) {
  struct Case {
    const char* text;
    std::optional<int> kind;
    int salutation, state, address;
    std::optional<int> mandate;
    bool done;
  };
  // "Lxyz" and "Lieferanschrift" both give kind 2, so the kind does not need the whole word, but
  // "kunde" gives none, so case matters there. The empty text is no party kind, yet it is mandate
  // kind 0. "jein" counts as done just like "Ja".
  const Case cases[] = {
      {"Kunde", 1, 0, 2, 0, std::nullopt, false},
      {"Lxyz", 2, 0, 2, 0, std::nullopt, false},
      {"Intern", 3, 0, 2, 0, std::nullopt, false},
      {"kunde", std::nullopt, 0, 2, 0, std::nullopt, false},
      {"", std::nullopt, 0, 2, 0, 0, false},
      {"Frau", std::nullopt, 4, 2, 0, std::nullopt, false},
      {"Endverbraucher", std::nullopt, 0, 1, 0, std::nullopt, false},
      {"Lieferanschrift", 2, 0, 2, 2, std::nullopt, false},
      {"F gekündigt", std::nullopt, 0, 2, 0, 17, false},
      {"Ja", std::nullopt, 0, 2, 0, std::nullopt, true},
      {"jein", std::nullopt, 0, 2, 0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The expectations below print only the two values, so the trace is what names the failing
    // text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(data::party_kind_entry(c.text), c.kind);
    EXPECT_EQ(data::salutation_entry(c.text), c.salutation);
    EXPECT_EQ(data::party_state_entry(c.text), c.state);
    EXPECT_EQ(data::address_kind_entry(c.text), c.address);
    EXPECT_EQ(data::mandate_kind_entry(c.text), c.mandate);
    EXPECT_EQ(data::done_entry(c.text), c.done);
  }
}

// The stored number carries more than the condition. Entering "Liefersperre" over 9 gives 10 and
// not 2: the 8 is kept, and only the 1 below it is replaced by 2. In the same way 16 reads as
// "Keine", because nothing is left below its higher part. A text that is not a condition gives
// nullopt, so the caller has no number to store.
TEST(FieldCodes, ConditionsKeepTheHigherPart) {
  EXPECT_EQ(data::conditions_text(9), "Vorauszahlung");
  EXPECT_EQ(data::conditions_text(16), "Keine");
  EXPECT_EQ(data::conditions_text(7), "");
  EXPECT_EQ(data::conditions_entry(9, "Liefersperre"), 10);
  EXPECT_EQ(data::conditions_entry(2, "Keine"), 0);
  EXPECT_EQ(data::conditions_entry(9, "Sperre"), std::nullopt);
}

TEST(FieldCodes, NameCaptionsBySalutation) {
  struct Case {
    int anrede;
    const char* name1;
    const char* name2;
  };
  const Case cases[] = {{0, "Firma", ""},           {1, "Firma", ""},
                        {3, "Nachname", "Vorname"}, {5, "1.Name (N;V)", "2.Name (N;V)"},
                        {6, "Nachname", "Vornamen (V;V)"}, {7, "Name Frau (N;V)", "Name Mann (N;V)"}};
  for (const Case& c : cases) {
    const auto captions = data::name_captions_of(c.anrede);
    // The captions are optional, and reading them when empty would be undefined, so a missing
    // entry has to end the test here.
    ASSERT_TRUE(captions) << c.anrede;
    EXPECT_EQ(captions->name1, c.name1);
    EXPECT_EQ(captions->name2, c.name2);
  }
  // Numbers on either side of the known salutations give no captions instead of a default pair.
  EXPECT_FALSE(data::name_captions_of(8));
  EXPECT_FALSE(data::name_captions_of(-1));
}

// A row holds the two level names, the separator and the two values. "ohne Namen" as a value drops
// that level together with the separator, but as a level name it drops only the name: "rot,Größe
// XL". An empty level name drops the level even when it has a value, so the last row gives
// nothing. The separator "," is used bare, an empty one becomes a blank, and " /" gets a blank
// after it.
TEST(ArticleNames, VariantTextByLevelNames) {
  struct Case {
    data::variant_names names;
    const char* text;
  };
  const Case cases[] = {
      {{"Farbe", "Größe", ",", "rot", "XL"}, "Farbe rot,Größe XL"},
      {{"Farbe", "Größe", "", "rot", "XL"}, "Farbe rot Größe XL"},
      {{"Farbe", "Größe", " /", "rot", "XL"}, "Farbe rot / Größe XL"},
      {{"Farbe", "Größe", ",", "rot", "ohne Namen"}, "Farbe rot"},
      {{"Farbe", "Größe", ",", "ohne Namen", "ohne Namen"}, ""},
      {{"ohne Namen", "Größe", ",", "rot", "XL"}, "rot,Größe XL"},
      {{"Farbe", "", ",", "rot", ""}, "Farbe rot"},
      {{"", "Größe", ",", "", "XL"}, "Größe XL"},
      {{"", "", ",", "rot", "XL"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(data::variant_text(c.names), c.text) << c.text;
  // The blank before the bracket belongs to the variant part: without a variant text, blank and
  // brackets are left out together.
  EXPECT_EQ(data::article_display_name("T-Shirt", "Farbe rot,Größe XL", "(", ")"), "T-Shirt (Farbe rot,Größe XL)");
  EXPECT_EQ(data::article_display_name("T-Shirt", "", "(", ")"), "T-Shirt");
}

TEST(ArticleNames, VariantNumbersOfAKey) {
  // Starting at -1 shows that both numbers were really written, since neither expected value is
  // -1.
  int first = -1, second = -1;
  EXPECT_TRUE(data::variant_numbers("TS*0002*0011", first, second));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 11);
  // A part with a letter in it makes the whole key fail, as does a key without variant parts. The
  // master number is simply what stands before the first star.
  EXPECT_FALSE(data::variant_numbers("TS*00x2*0011", first, second));
  EXPECT_FALSE(data::variant_numbers("TS", first, second));
  EXPECT_EQ(data::article_master("TS*0002*0011"), "TS");
}

// The surcharge is the percentage of vk over ek: 10 to 15 gives 50, 10 to 5 gives -50, and 4 to
// 4.1, which is 2.5 percent, comes out as 2. 9999 is both the ceiling and the answer for a zero
// ek: 0.01 to 5 would be 49900 and is cut to 9999.
TEST(ArticleNames, RealisedSurcharge) {
  struct Case {
    double ek, vk;
    int surcharge;
  };
  const Case cases[] = {{0.01, 5, 9999}, {0, 5, 9999}, {10, 15, 50}, {8, 10, 25},
                        {4, 4.1, 2}, {0.02, 1e6, 9999}, {10, 5, -50}};
  for (const Case& c : cases) EXPECT_EQ(data::realised_surcharge(c.ek, c.vk), c.surcharge) << c.ek << " " << c.vk;
}

TEST(FieldConversions, NumberDisplaysShowOnlyWhenDisplayed) {
  struct Case {
    std::string shown;
    const char* expected;
  };
  // The last argument says whether the field is being displayed; when it is false the text is
  // empty. Halves go to the even neighbour for missing quantities (2.5 to 2, 3.5 to 4), while days
  // are cut off (4.7 to 4). A surcharge of 9999, the ceiling of realised_surcharge, is shown in
  // words.
  const Case cases[] = {
      {data::missing_quantity_text(-2.5, true), "2"},    {data::missing_quantity_text(-3.5, true), "4"},
      {data::missing_quantity_text(0, true), ""},        {data::missing_quantity_text(-2, false), ""},
      {data::whole_days_text(4.7, true), "4"},           {data::whole_days_text(4.7, false), ""},
      {data::surcharge_text(9999, true), "nicht definiert"}, {data::surcharge_text(-5, true), "-5"},
      {data::offset_number_text(0, 100, true, true), ""}, {data::offset_number_text(0, 100, false, true), "100"},
      {data::offset_number_text(7, 100, true, false), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
}

// The setting is written with a decimal comma. Text that is no number and a rate as high as "5"
// both fall back to 0.05, while "0,9" is still accepted.
TEST(PartyRules, InterestFromTheSetting) {
  EXPECT_DOUBLE_EQ(data::interest_from_setting("0,08"), 0.08);
  EXPECT_DOUBLE_EQ(data::interest_from_setting("x"), 0.05);
  EXPECT_DOUBLE_EQ(data::interest_from_setting("5"), 0.05);
  EXPECT_DOUBLE_EQ(data::interest_from_setting("0,9"), 0.9);
}

TEST(PartyRules, ListNameMandateReferenceAndPhoneLabels) {
  EXPECT_EQ(data::party_list_name(3, "Meier", "Hans"), "Meier, Hans");
  EXPECT_EQ(data::party_list_name(1, "Meier", "GmbH"), "Meier GmbH");
  EXPECT_EQ(data::party_list_name(9, "Meier", "Hans"), std::nullopt);
  // The 0.7 is a time of day, which must not reach the reference: only the date, the X and the
  // number go in. The optional third argument adds N and its value.
  EXPECT_EQ(data::new_mandate_reference(EncodeDate(2024, 3, 5) + 0.7, 17), "20240305X17");
  EXPECT_EQ(data::new_mandate_reference(EncodeDate(2024, 3, 5), 17, 2), "20240305X17N2");
  EXPECT_EQ(data::phone_label(0), "Telefon");
  EXPECT_EQ(data::phone_label(1), "Telefax");
  EXPECT_EQ(data::phone_label(2), std::nullopt);
}

// An empty answer means the reference is accepted, and the empty reference is accepted too.
// Letters without umlauts and digits pass, up to 35 characters; the 36-character text checks the
// other side of that limit.
TEST(PartyRules, MandateReferencesHoldOnlyWhatTheDebitFileSends) {
  for (const char* sound : {"20240305X17", "KW2026001", "abcXYZ019", "M", ""}) EXPECT_EQ(data::mandate_reference_fault(sound), "") << sound;
  EXPECT_EQ(data::mandate_reference_fault(std::string(35, 'M')), "");
  for (const std::string& refused :
       std::vector<std::string>{"KW-2026-001", "K 1", "M\u00dcLLER1", "K/1", std::string(36, 'M')})
    EXPECT_NE(data::mandate_reference_fault(refused), "") << refused;
}

}  // namespace
