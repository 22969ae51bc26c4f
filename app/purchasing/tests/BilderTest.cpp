// The purchasing windows grabbed at the size the program opens them, for a
// person to look at; the grab checks the layout (no overlapping or cut
// controls, none reaching out of its window).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/purchasing/A25DataModule_.h"
#include "app/purchasing/A25_.h"
#include "app/purchasing/A28_.h"
#include "app/purchasing/A29_.h"
#include "app/purchasing/A41_.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/purchasing/PL_.h"
#include "app/purchasing/U1_.h"
#include "app/purchasing/tests/PurchasingTest.h"

namespace {

using namespace purchasing_test;

// Grabs each window once with data in it. The seeded operation with one position gives the
// purchasing windows something to show.
class Bilder : public purchasing_fixture<Bilder> {
 public:
  static constexpr int kVorgang = 7101;
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    purchase_company::add_operation(c1, kVorgang);
    purchase_company::add_position(c1, kVorgang, "1000*0000*0000", 2, 10);
  }

 protected:
  // The events are processed after showing so that the layout is final when the picture is taken,
  // and again after hiding so that the next window starts without leftovers.
  void grab(TForm& form, const std::string& name) {
    form.Show();
    ui::test::settle();
    const std::filesystem::path folder = ZR_ARTEFACTS;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(ui::test::save_png(form, (folder / (name + ".png")).string())) << name;
    form.Hide();
    ui::test::settle();
  }
};

TEST_F(Bilder, EveryWindowIsGrabbedAtItsOpeningSize) {
  stand_on(kVorgang);
  c1().EKaddBestellung(kVorgang);
  main_window_.EKsperreaufgehoben = true;
  // Holds functions instead of finished forms: each window is created only when its turn comes and
  // is destroyed before the next.
  const std::pair<const char*, std::function<std::unique_ptr<TForm>()>> fenster[] = {
      {"U1", [] { return CreateForm<TU1>(); }},
      {"A41", [] {
         auto form = CreateForm<TA41>();
         form->setze("1000*0000*0000", {.ek = kVorgang});
         return form;
       }},
      {"A28", [] { return CreateForm<TA28>(); }},
  };
  for (const auto& [name, make] : fenster) {
    const std::unique_ptr<TForm> form = make();
    grab(*form, name);
  }
  {
    // The module comes first because the form works on it, and being declared first it is also
    // destroyed last.
    const auto data = std::make_unique<TPLDataModule>();
    data->DataModuleCreate();
    const auto form = CreateForm<TPL>();
    form->setze_art(1);
    grab(*form, "PL");
    // The kind with an account in its header row, with two lines typed.
    form->setze_art(4);
    // The form is shown before the lines are typed, since the second picture has to show them in
    // the grid.
    form->Show();
    ui::test::settle();
    for (const char* artikel : {document_company::kArtikelB, document_company::kArtikelA}) {
      data->TMP_PL.Append();
      data->TMP_PL.FieldByName("Artikel").SetAsString(artikel);
      data->TMP_PL.Post();
    }
    grab(*form, "PL_Verbrauch");
  }
  {
    const auto data = std::make_unique<TA25DataModule>();
    const auto form = CreateForm<TA25>();
    grab(*form, "A25");
  }
  // The line editor is bound to the data source of this list, so the list is declared first and
  // outlives it.
  const auto liste = CreateForm<TA28>();
  liste->Show();
  ui::test::settle();
  const auto zeile = CreateForm<TA29>(liste->TMP_BEDsource);
  grab(*zeile, "A29");
}

}  // namespace
