// Every page of the settings dialog and every history editor grabbed at
// the size the program opens them, for a person to look at; the grab
// checks the layout (no overlapping or cut controls).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/EinstellHistorie_.h"
#include "app/settings/Einstell_.h"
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

}  // namespace
