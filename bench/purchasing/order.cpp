// The purchase order renders the whole order again on every option change:
// renders the preview of orders of 100 and 300 positions and prints the
// milliseconds per rendering and positions per second.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/purchasing/Q1_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/rules/testing/PurchaseRows.h"

namespace {

constexpr int kLieferant = 12;
constexpr int kRenderings = 5;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  using report_test::document_company;
  document_company::seed(c1);
  // Every column, prices with their VAT breakdown, shipping and payment.
  c1.setStandard(TQ1::kArtBestellung, 0, 0, 0, 1 | 2 | 4 | 8 | 16 | 32 | 256 | 2048 | 8192, 3, 1, 0);
  for (const int positions : {100, 300}) {
    rules::testing::add_purchase(c1, positions, kLieferant, data::testing::fixture_now());
    for (int i = 0; i < positions; ++i)
      rules::testing::add_purchase_position(c1, positions, 1 + i / 50, "Gruppe " + std::to_string(i / 50),
                                            i % 2 == 0 ? document_company::kArtikelA : document_company::kArtikelB,
                                            1 + i % 7, 2.5 + i, 1 + i % 2);
  }

  data::testing::fake_main_window main_window;
  TB1 module;
  module.B1Create();
  std::printf("purchase order preview, %d renderings each\n", kRenderings);
  // The first pass warms the fonts and the company's caches and prints nothing.
  for (const bool timed : {false, true}) {
    for (const int positions : {100, 300}) {
      module.EK.Locate("Nr", TVariant(positions), {});
      const auto form = CreateForm<TQ1>();
      form->Show();
      app.processEvents();
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kRenderings; ++i) form->printbestellung(1);
      const double ms = milliseconds_since(start) / kRenderings;
      if (timed)
        std::printf("%4d positions, %2d pages %9.1f ms per rendering   %9.0f positions/s\n", positions,
                    form->RW.PageTotal(), ms, positions / (ms / 1000));
      form->Hide();
    }
  }
  return 0;
}
