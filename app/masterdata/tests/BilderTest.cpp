// The master-data windows grabbed at the size the program opens them, for
// a person to look at; the grab checks the layout (no overlapping or cut
// controls, none reaching out of its window).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/Formulare.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiTest.h"

namespace {

class Bilder : public ui::test::FormTest {
 protected:
  Bilder() { b1_.B1Create(); }

  data::testing::company_fixture company_;
  session::registrierung_sichern registry_;
  TB1 b1_;
};

TEST_F(Bilder, EveryWindowIsGrabbedAtItsOpeningSize) {
  masterdata::formulare_registrieren();
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  const std::pair<const char*, const char*> fenster[] = {
      {"A44", mainwindow::kTA44}, {"A37", mainwindow::kTA37}, {"A38", mainwindow::kTA38},
      {"A39", mainwindow::kTA39}, {"P1", mainwindow::kTP1},   {"A32", mainwindow::kTA32},
      {"A34", mainwindow::kTA34},
  };
  for (const auto& [name, klasse] : fenster) {
    const std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(klasse);
    ASSERT_NE(form, nullptr) << name;
    TForm& window = form->fenster();
    window.Show();
    ui::test::settle();
    EXPECT_TRUE(ui::test::save_png(window, (folder / (std::string(name) + ".png")).string())) << name;
    window.Hide();
    ui::test::settle();
  }
}

}  // namespace
