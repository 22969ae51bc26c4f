// The engine's and the fields' errors as a person reads them: German, with
// the field and what to do, none of the engine's English.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/EngineMessages.h"
#include "app/data/testing/CompanyFixture.h"
#include "engine/access/VDREngineError.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace {

using data::testing::company_fixture;

// Words of the engine's and the framework's texts that must not reach a
// person.
const std::vector<std::string> english = {"violated", "cannot", "Error", "field", "valid", "Duplicate",
                                           "Native", "must have", "record", "locked"};

void expect_german(const std::string& text) {
  for (const std::string& word : english) EXPECT_EQ(text.find(word), std::string::npos) << text;
}

// The error of an action, as the program meets it.
template <class F>
std::string text_of(F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return data::german_error_text(e).value_or("<none>: " + std::string(e.what()));
  }
  return "<no error>";
}

TEST(EngineMessages, TheEnginesConstraintFailuresNameTheField) {
  company_fixture company;
  TVDRTable& ast = company.c1().AST;
  ast.AppendRecord({TVariant("1000")});
  struct row {
    std::string number, expected;
  };
  // The engine names the field as its definition spells it.
  const row rows[] = {{"1000", "Der Wert im Feld „ARTIKELNUMMER“ ist schon vergeben."},
                      {"", "Das Feld „ARTIKELNUMMER“ darf nicht leer bleiben."}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.number);
    ast.Append();
    if (!r.number.empty()) ast.FieldByName("ARTIKELNUMMER").SetAsString(r.number);
    // The table's post-error event shows the text and ends the operation.
    EXPECT_THROW(ast.Post(), EAbort);
    ast.Cancel();
    ASSERT_FALSE(company.messages().empty());
    const std::string text = company.messages().back();
    EXPECT_EQ(AnsiUpperCase(text).rfind(AnsiUpperCase(r.expected.substr(0, r.expected.size() - 1)), 0), 0u) << text;
    expect_german(text);
  }
}

// A key over several fields names none of them.
TEST(EngineMessages, ARowWhoseKeyOfSeveralFieldsIsTakenIsNamedWithoutFields) {
  company_fixture company;
  TVDRTable& lines = company.c1().VKUST;
  lines.AppendRecord({TVariant(1), TVariant(1)});
  lines.Append();
  lines.FieldByName("Nr").SetAsInteger(1);
  lines.FieldByName("Art").SetAsInteger(1);
  std::string text;
  try {
    lines.Post();
  } catch (const EVDREngineError& e) {
    text = data::error_text(e);
  }
  lines.Cancel();
  EXPECT_EQ(text, "Der Wert ist schon vergeben: Einen Eintrag mit diesen Angaben gibt es schon.");
}

TEST(EngineMessages, RecordFailuresAndFieldEntriesAreGerman) {
  company_fixture company;
  expect_german(data::error_text(EVDREngineError(EVDREngineError::kRecordLocked, "")));
  EXPECT_NE(data::error_text(EVDREngineError(EVDREngineError::kRecordLocked, "")).find("anderen Arbeitsplatz"),
            std::string::npos);
  TVDRTable& ekrech = company.c1().EKRECH;
  ekrech.Open();
  ekrech.Append();
  struct row {
    const char* field;
    const char* typed;
    std::string expected;
  };
  const row rows[] = {
      {"Faellig", "RE-2026-889", "„RE-2026-889“ ist kein gültiges Datum. Bitte geben Sie im Feld „Faellig“"},
      {"Vorgang", "abc", "„abc“ ist keine ganze Zahl. Bitte geben Sie im Feld „Vorgang“"},
  };
  for (const row& r : rows) {
    const std::string text = text_of([&] { ekrech.FieldByName(r.field).SetAsString(r.typed); });
    EXPECT_EQ(text.rfind(r.expected, 0), 0u) << text;
    expect_german(text);
  }
  ekrech.Cancel();
  EXPECT_FALSE(data::german_error_text(std::runtime_error("other")));
}

}  // namespace
