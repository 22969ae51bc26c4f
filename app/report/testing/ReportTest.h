// Shared fixture of the report tests: an offscreen application, scripted
// dialogs, a recording of every document, and the poppler tools to read
// the PDFs back.
#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/report/RptWorks.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace report_test {

// Output of a shell command (stdout), and its exit status.
std::string run(const std::string& command, int* status = nullptr);

// A word that pdftotext -bbox found, in centimetres from the page corner.
struct Word {
  int page;
  std::string text;
  double x_min, y_min, x_max, y_max;
};
std::vector<Word> pdf_words(const std::string& pdf);
// The pdfinfo line "key: value" of a PDF (value trimmed), or of a page.
std::string pdf_info(const std::string& pdf, const std::string& key);

// A system printer that prints into a PDF file at the given resolution.
void printer_to_pdf(const std::string& pdf, int dpi);

// Records every document rw starts from now on; `last` points to the
// recording of the latest (it lives as long as rw keeps that surface).
void record_documents(TReportWorks& rw, print::RecordingCanvas*& last);

// Where a preview's page and the output's page read differently: another
// text, another order, or a place further off than the screen's own
// measure of the letters explains; empty when they read alike.
std::string reading_difference(const std::vector<print::RecordingCanvas::TextRun>& preview,
                               const std::vector<print::RecordingCanvas::TextRun>& output);

class ReportTest : public ui::test::FormTest {
 protected:
  ReportTest();
  ~ReportTest() override;

  std::string path(const std::string& name) const;
  // Makes rw a uMM document of 1 cm margins on the destination.
  void setup(TDestination destination, TPrinterOrientation orientation = poPortrait);
  // The recording of the running or last document.
  const print::RecordingCanvas& recording() const { return *recording_; }
  // Text runs of the recording: "text" lines of its dump.
  std::vector<std::string> texts() const;

  QTemporaryDir dir_;
  ui::DialogScript dialogs_;
  TReportWorks rw;

 private:
  print::RecordingCanvas* recording_ = nullptr;
};

}  // namespace report_test
