// The sales page's buttons open the real document forms through the
// registry, with the text blocks of their usages in their lists.

#include <memory>
#include <typeinfo>

#include "app/data/B1_.h"
#include "app/mainwindow/A1_.h"
#include "app/sales/Formulare.h"
#include "app/sales/I1_.h"
#include "app/sales/J1_.h"
#include "app/sales/L1_.h"
#include "app/sales/M1_.h"
#include "app/sales/tests/BriefTest.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/UiTest.h"

namespace sales_test {
namespace {

using report_test::document_company;

constexpr int kVorgang = 41;

class SalesPage : public report_test::document_test<SalesPage> {
 public:
  static void seed(TC1& c1) {
    brief_company::seed(c1);
    // Usages 10, 11 and 12 are those of the invoice form's three lists, in that order. The texts
    // for the other two forms are not added here.
    for (const auto& [name, nr, usage] : {std::tuple{"Eröffnung L", 931, 10}, std::tuple{"Schluss L", 932, 11},
                                          std::tuple{"Anlage L", 933, 12}})
      brief_company::text_block(c1, name, nr, usage, "Text");
    document_company::add_operation(c1, kVorgang, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, kVorgang, document_company::kArtikelA, 1, 10);
  }

 protected:
  void SetUp() override {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    window_ = CreateForm<TA1>();
    window_->Show();
    ui::test::settle();
    // The document buttons work on the current operation, so the record is chosen while the window
    // is already shown, and pending events are handled before the real forms are registered.
    ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(kVorgang), {}));
    ui::test::settle();
    sales::formulare_registrieren();
  }
  // The reverse of SetUp: the window goes before the data module it was created on.
  void TearDown() override {
    window_.reset();
    module_.reset();
  }

  session::registrierung_sichern registry_;
  std::unique_ptr<TB1> module_;
  std::unique_ptr<TA1> window_;
};

// Each handler is registered under the form's name before the click, checks the form while it is
// open and closes it with mrCancel. The opened flag is needed because the checks inside the
// handler would be skipped silently if no form came up.
TEST_F(SalesPage, TheDocumentButtonsOpenTheRealFormsWithTheTextsOfTheirUsages) {
  struct Case {
    // A pointer to member lets one loop click a different button of the same window for each case.
    QPushButton TA1::*button;
    const char* name;
    const std::type_info& type;
    std::vector<std::string> first_texts;
  };
  const Case cases[] = {
      {&TA1::Angebot, "I1", typeid(TI1), {"Eröffnung Angebot", "Schluss Angebot"}},
      {&TA1::Bestaetigung, "J1", typeid(TJ1), {"Eröffnung Bestätigung", "Schluss Bestätigung", "Anlage Bestätigung"}},
      {&TA1::Rechnung, "L1", typeid(TL1), {"Eröffnung L", "Schluss L", "Anlage L"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool opened = false;
    dialogs_.form(c.name, [&](TForm& form) {
      opened = true;
      // Applied to a reference, typeid gives the form's actual class, so another form registered
      // under the same name would fail here.
      EXPECT_EQ(typeid(form), c.type);
      // The cast throws if the form lacks the interface. The lists must come in the order of
      // first_texts, as text i is sought in list i; IndexOf below 0 means it is not there.
      const std::vector<TStrings*> lists = dynamic_cast<mainwindow::formular&>(form).textlisten();
      ASSERT_EQ(lists.size(), c.first_texts.size());
      for (size_t i = 0; i < lists.size(); ++i) EXPECT_GE(lists[i]->IndexOf(c.first_texts[i]), 0) << i;
      form.SetModalResult(mrCancel);
    });
    (window_.get()->*c.button).click();
    ui::test::settle();
    EXPECT_TRUE(opened);
  }
}

TEST_F(SalesPage, TheShippingNoticeButtonOpensTheRealNoticeForm) {
  bool opened = false;
  dialogs_.form("M1", [&](TForm& form) {
    opened = true;
    EXPECT_EQ(typeid(form), typeid(TM1));
    form.SetModalResult(mrCancel);
  });
  ASSERT_EQ(window_->Versandmitteilung.text().toStdString(), "Versandmitteilung");
  window_->Versandmitteilung.click();
  ui::test::settle();
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace sales_test
