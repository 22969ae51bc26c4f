// Lays out and writes a 20-page PDF of dense text through TReportWorks and
// prints pages per second, beside the same page texts drawn straight onto a
// PDF writer with Qt's own word wrap.

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/report/RptWorks.h"

namespace {

constexpr int kPages = 20;
constexpr int kRepeats = 3;

std::string dense_text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    text += "Position " + std::to_string(i) + " Schraube M4 x 20 verzinkt, 1.500 St\xC3\xBC" "ck je 0,12 EUR. ";
  }
  return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wraps the text page by page as the document forms do; returns the text
// that each page took, for the reference.
std::vector<std::string> with_component(const std::string& file, const std::string& text) {
  std::vector<std::string> pages;
  TReportWorks rw;
  rw.Destination = dFile;
  rw.SetFilename(file);
  rw.SetUnits(uMM);
  rw.SetOrientation(poPortrait);
  rw.StartDoc();
  rw.SetFont("Arial", 9);
  std::string rest = text;
  for (int page = 0; page < kPages; ++page) {
    if (page > 0) rw.NewPage();
    double lastY = 0;
    std::string next = rw.printwrapped(rest, 0, 19, 0, 0.4, lastY, 27.5);
    pages.push_back(rest.substr(0, rest.size() - next.size()));
    rest = std::move(next);
  }
  rw.EndDoc();
  return pages;
}

// The same page texts, laid out by Qt's own word wrap.
void straight(const std::string& file, const std::vector<std::string>& pages) {
  QPdfWriter writer(QString::fromStdString(file));
  writer.setResolution(400);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter(&writer);
  QFont font("Liberation Sans");
  font.setPointSize(9);
  painter.setFont(font);
  const QRectF area(157, 157, 19 / 2.54 * 400, 27.5 / 2.54 * 400);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) writer.newPage();
    painter.drawText(area, Qt::TextWordWrap, QString::fromStdString(pages[i]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string component_pdf = dir.filePath("component.pdf").toStdString();
  const std::string reference_pdf = dir.filePath("reference.pdf").toStdString();

  double best_component = 1e9;
  double best_reference = 1e9;
  const std::string text = dense_text();
  std::vector<std::string> pages;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    pages = with_component(component_pdf, text);
    best_component = std::min(best_component, seconds_since(start));
    start = std::chrono::steady_clock::now();
    straight(reference_pdf, pages);
    best_reference = std::min(best_reference, seconds_since(start));
  }
  size_t characters = 0;
  for (const auto& page : pages) characters += page.size();
  std::printf("%d-page PDF of dense text (%zu bytes of text, best of %d)\n", kPages, characters, kRepeats);
  std::printf("  TReportWorks (layout, per-character output): %8.3f s  %8.1f pages/s\n", best_component,
              kPages / best_component);
  std::printf("  reference (QPdfWriter, Qt word wrap):        %8.3f s  %8.1f pages/s\n", best_reference,
              kPages / best_reference);
  return 0;
}
