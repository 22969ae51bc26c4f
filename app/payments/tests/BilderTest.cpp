// The payment windows grabbed at the size the program opens them, for a
// person to look at; the grab checks the layout (no overlapping or cut
// controls, none reaching out of its window).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/A17_.h"
#include "app/payments/A21_.h"
#include "app/payments/Payments.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/UiTest.h"

namespace {

class Bilder : public ui::test::FormTest {
 protected:
  Bilder() { b1_.B1Create(); }

  data::testing::company_fixture company_;
  session::registrierung_sichern registry_;
  TB1 b1_;
};

// The registered windows open through the registry, the lists and details
// the way their owner opens them.
std::unique_ptr<TForm> aus_registry(const char* klasse) {
  std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(klasse);
  if (form == nullptr) return nullptr;
  return std::unique_ptr<TForm>(&form.release()->fenster());
}

TEST_F(Bilder, EveryWindowIsGrabbedAtItsOpeningSize) {
  payments::formulare_registrieren();
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  const std::pair<const char*, std::function<std::unique_ptr<TForm>()>> fenster[] = {
      {"X1", [] { return aus_registry(mainwindow::kTX1); }},
      {"A21", [] { return aus_registry(mainwindow::kTA21); }},
      {"A22", [] { return CreateForm<TA22>(); }},
      {"A23", [] { return CreateForm<TA23>(); }},
      {"A17", [] { return aus_registry(mainwindow::kTA17); }},
      {"A19", [] { return CreateForm<TA19>(); }},
      {"A20", [] { return CreateForm<TA20>(); }},
  };
  // The payment lists open on a company where nothing is due.
  ui::DialogScript script;
  script.answer("Es sind keine Überweisungen oder Scheckzahlungen fällig; es gibt keine Zahlungsliste.", mrOk);
  for (const auto& [name, make] : fenster) {
    const std::unique_ptr<TForm> form = make();
    ASSERT_NE(form, nullptr) << name;
    form->Show();
    ui::test::settle();
    EXPECT_TRUE(ui::test::save_png(*form, (folder / (std::string(name) + ".png")).string())) << name;
    form->Hide();
    ui::test::settle();
  }
  EXPECT_TRUE(script.done());
}

}  // namespace
