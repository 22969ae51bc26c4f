#pragma once
// The fixture of the invoice forms' tests: the seeded document company, a
// window data module per test, and the form opened on an operation as the
// main window opens it, with the text lists of its first usage.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/MainWindowPort.h"
#include "app/data/testing/FakePorts.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/TableDump.h"
#include "app/mainwindow/ALP_.h"
#include "app/sales/L1_.h"
#include "app/sales/N1_.h"
#include "app/session/Sitzungsmodule.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Rounding.h"
#include "platform/ui/UiTest.h"

namespace sales_test {

using report_test::document_company;

template <class Suite, class Form = TN1, int kVerwendung = 13>
class n1_test : public report_test::document_test<Suite> {
 protected:
  using report_test::document_test<Suite>::c1;

  void SetUp() override {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
  }
  void TearDown() override {
    if (form_) close();
    module_.reset();
  }

  // Opens the form on operation vg with the text lists filled, after the
  // order is booked, as the sales page does.
  Form& open(int vg) {
    module_->VK.Refresh();
    EXPECT_TRUE(module_->VK.Locate("Nr", TVariant(vg), {}));
    c1().VKaddBestellung(vg);
    // The sales page lifts the position lock while a document form is open.
    A1->VKsperreaufgehoben = true;
    form_ = CreateForm<Form>();
    const std::vector<TStrings*> lists = form_->textlisten();
    for (size_t i = 0; i < lists.size(); ++i) c1().MakeTextItemsDB(*lists[i], kVerwendung + static_cast<int>(i));
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  void close() {
    form_->Hide();
    ui::test::settle();
    form_.reset();
  }
  // Picker lines of the article are deselected; the preview follows.
  void deselect(const std::string& artikel) {
    TPositionsauswahl* picker = ALP != nullptr ? static_cast<TPositionsauswahl*>(ALP) : ARP;
    QListWidget& list = picker->ListBox1;
    for (int i = 0; i < list.count(); ++i)
      if (list.item(i)->text().toStdString().find(artikel) != std::string::npos) list.item(i)->setSelected(false);
    form_->SpeedButton3.click();
    ui::test::settle();
  }
  // "Drucken" with the copies given; 0 prints nothing.
  void drucken(int copies) {
    form_->UpDown1.setValue(copies);
    form_->BitBtn20.click();
    ui::test::settle();
  }
  // A stored base amount as the Euro of the fixture's day shows it.
  double euro(double base) {
    std::string name;
    return rtl::round_money(base * c1().wf(data::testing::fixture_now(), name));
  }
  // The amounts of a query's first column in that Euro, sorted.
  std::vector<double> euros(const std::string& sql) {
    std::vector<double> out;
    const auto query = data::company_query(sql);
    for (query->Open(); !query->Eof(); query->Next()) out.push_back(euro(query->Fields()[0].AsFloat()));
    std::sort(out.begin(), out.end());
    return out;
  }
  double field(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->Open();
    return query->Eof() ? -1 : query->Fields()[0].AsFloat();
  }

  data::testing::fake_main_window main_window_;
  session::registrierung_sichern registry_;
  std::unique_ptr<TB1> module_;
  std::unique_ptr<Form> form_;
};

}  // namespace sales_test
