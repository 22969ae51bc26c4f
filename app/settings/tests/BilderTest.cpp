// Every page of the settings dialog and every history editor grabbed at
// the size the program opens them, for a person to look at; the grab
// checks the layout (no overlapping or cut controls).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/session/Sitzungsmodule.h"
#include "app/settings/A26_.h"
#include "app/settings/A27_.h"
#include "app/settings/EinstellHistorie_.h"
#include "app/settings/Einstell_.h"
#include "app/settings/Formulare.h"
#include "platform/ui/UiTest.h"

namespace {

class Bilder : public ui::test::FormTest {
 protected:
  data::testing::company_fixture company_;
};

TEST_F(Bilder, EveryPageAndEditorIsGrabbed) {
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  TB1 b1;
  b1.B1Create();
  {
    auto form = CreateForm<TEinstell>();
    form->Show();
    ui::test::settle();
    for (int i = 0; i < form->PageControl1.count(); ++i) {
      form->PageControl1.setCurrentIndex(i);
      ui::test::settle();
      const std::string file = (folder / ("Einstell-" + std::to_string(i + 1) + ".png")).string();
      EXPECT_TRUE(ui::test::save_png(*form, file));
      EXPECT_GT(std::filesystem::file_size(file), 0u);
    }
    form->hide();
  }
  for (int n = 1; n <= 9; ++n) {
    std::unique_ptr<TEinstellHistorie> editor = erzeuge_historieneditor(n);
    editor->Show();
    ui::test::settle();
    EXPECT_TRUE(ui::test::save_png(*editor, (folder / ("Einstell0" + std::to_string(n) + ".png")).string()));
    editor->hide();
    ui::test::settle();
  }
}

// The booking windows: the registered ones through the registry, the
// record editor and the list chooser the way the booking form opens them.
TEST_F(Bilder, EveryBookingWindowIsGrabbedAtItsOpeningSize) {
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  session::registrierung_sichern registry;
  settings::formulare_registrieren();
  TB1 b1;
  b1.B1Create();
  const auto aus_registry = [](const char* klasse) -> std::unique_ptr<TForm> {
    std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(klasse);
    if (form == nullptr) return nullptr;
    return std::unique_ptr<TForm>(&form.release()->fenster());
  };
  const std::pair<const char*, std::function<std::unique_ptr<TForm>()>> fenster[] = {
      {"A24", [&] { return aus_registry(mainwindow::kTA24); }},
      {"A26", [] { return CreateForm<TA26>(); }},
      {"A27", [] { return CreateForm<TA27>(); }},
      {"D_X6", [&] { return aus_registry(mainwindow::kTD_X6); }},
  };
  for (const auto& [name, make] : fenster) {
    const std::unique_ptr<TForm> form = make();
    ASSERT_NE(form, nullptr) << name;
    form->Show();
    ui::test::settle();
    EXPECT_TRUE(ui::test::save_png(*form, (folder / (std::string(name) + ".png")).string())) << name;
    form->Hide();
    ui::test::settle();
  }
}

}  // namespace
