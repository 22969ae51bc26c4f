// Renders the invoice with delivery of a 300-position operation, once to
// the preview and once to a PDF, and prints milliseconds per render and
// positions per second.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/sales/N1_.h"

namespace {

constexpr int kVorgang = 1;
constexpr int kPositionen = 300;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* what, double ms) {
  std::printf("%-8s %9.1f ms per render   %9.0f positions/s\n", what, ms, kPositionen / (ms / 1000));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  using report_test::document_company;
  document_company::seed(c1);
  document_company::add_operation(c1, kVorgang, document_company::kKundeMitMail, document_company::kZahlungRechnung);
  for (int i = 0; i < kPositionen; ++i)
    document_company::add_position(c1, kVorgang, i % 2 == 0 ? document_company::kArtikelA : document_company::kArtikelB,
                                   1 + i % 7, 2.5 + i, 1 + i % 2, 1 + i / 100, "Gruppe " + std::to_string(i / 100));

  data::testing::fake_main_window main_window;
  TB1 module;
  module.B1Create();
  module.VK.Locate("Nr", TVariant(kVorgang), {});
  main_window.VKsperreaufgehoben = true;
  const auto form = CreateForm<TN1>();
  form->Show();
  app.processEvents();

  std::printf("invoice with delivery note, %d positions\n", kPositionen);
  for (const TDestination destination : {dPreview, dFile}) {
    form->RW.Destination = destination;
    const auto start = std::chrono::steady_clock::now();
    form->printrechlief();
    report(destination == dPreview ? "preview" : "PDF", milliseconds_since(start));
  }
  form->RW.Destination = dPreview;
  form->Hide();
  return 0;
}
