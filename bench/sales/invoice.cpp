// Renders the invoice of a 300-position operation, once to the preview and
// once to a PDF, with the invoice form and, beside it as the reference, the
// invoice with delivery note; prints milliseconds per render and positions
// per second.

#include <QApplication>
#include <QListWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/mainwindow/ALP_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/sales/L1_.h"
#include "app/sales/N1_.h"

namespace {

constexpr int kVorgang = 1;
constexpr int kPositionen = 300;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One form's preview and PDF render.
template <class Form>
void measure(QApplication& app, const char* name, const std::function<void(Form&)>& render) {
  const auto form = CreateForm<Form>();
  form->Show();
  app.processEvents();
  // Every position is billed.
  if (ARP != nullptr) ARP->ListBox1.selectAll();
  // A first render loads fonts and fills caches; it is not counted.
  render(*form);
  std::printf("%-34s", name);
  for (const TDestination destination : {dPreview, dFile}) {
    form->RW.Destination = destination;
    const auto start = std::chrono::steady_clock::now();
    render(*form);
    const double ms = milliseconds_since(start);
    std::printf("  %8.1f ms %7.0f pos/s", ms, kPositionen / (ms / 1000));
  }
  std::printf("  %3d pages\n", form->RW.PageTotal());
  form->RW.Destination = dPreview;
  form->Hide();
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
  c1.VKaddBestellung(kVorgang);
  main_window.VKsperreaufgehoben = true;

  std::printf("invoice of %d positions            %-24s  %-24s%s\n", kPositionen, "preview", "PDF", "  length");
  measure<TL1>(app, "TL1 invoice", [](TL1& form) { form.printrechnung(0, 1); });
  measure<TN1>(app, "TN1 invoice with delivery (ref.)", [](TN1& form) { form.printrechlief(); });
  return 0;
}
