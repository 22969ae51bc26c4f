#pragma once
// The fixture of the main window's tests: one company per suite, seeded by
// the suite's static seed(TC1&); each test gets its own window data module
// and main window, shown, and a registry of forms it may change.

#include <memory>

#include <QListWidget>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/UiTest.h"

namespace mainwindow::testing {

// The address-label form as its callers see it: a multi-select list that
// still holds an entry of an earlier use.
class label_form : public TForm, public etiketten_formular {
 public:
  label_form() : list_(this) {
    SetName("P1");
    list_.setSelectionMode(QAbstractItemView::MultiSelection);
    list_.addItem("alt");
  }
  TForm& fenster() override { return *this; }
  QListWidget& ListBox1() override { return list_; }

 private:
  QListWidget list_;
};

template <class Suite>
class main_window_test : public data::testing::shared_company<Suite, ui::test::FormTest> {
 protected:
  using data::testing::shared_company<Suite, ui::test::FormTest>::company_;

  void SetUp() override {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    window_ = CreateForm<TA1>();
    window_->Show();
    ui::test::settle();
  }
  void TearDown() override {
    window_.reset();
    module_.reset();
  }
  void show_operation(int nr) {
    ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
  }

  session::registrierung_sichern registry_;
  std::unique_ptr<TB1> module_;
  std::unique_ptr<TA1> window_;
};

}  // namespace mainwindow::testing
