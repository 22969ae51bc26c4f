/*
 * Gives report tests two ways to look at a printed document: through the recording canvas wrapped
 * round the real one, and through the PDF file, which command line tools turn into words and
 * properties. The fixture installs its recorder on construction, so whatever the report draws
 * afterwards can be read as text lines. Runs recorded from preview and output can then be compared
 * with each other.
 */
#include "app/report/testing/ReportTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "platform/print/SystemPrinter.h"

namespace report_test {

// Status receives what pclose returns, which is a wait status and not the plain exit code: exit
// code 1 arrives as 256 on Linux. If the pipe cannot be opened the result is empty and status
// stays untouched.
std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Relies on pdftotext writing each page tag and each word on a line of its own. Points become
// centimetres, so 72 gives 2.54. Pages count from 1. The text is taken as it stands in the HTML,
// so an ampersand reads "&amp;".
std::vector<Word> pdf_words(const std::string& pdf) {
  const std::string html = run("pdftotext -bbox '" + pdf + "' -");
  std::vector<Word> words;
  int page = 0;
  std::istringstream in(html);
  const std::regex page_re(R"(<page width)");
  const std::regex word_re(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  constexpr double cm_per_pt = 2.54 / 72;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, page_re)) {
      ++page;
    } else if (std::regex_search(line, m, word_re)) {
      words.push_back({page, m[5], std::stod(m[1]) * cm_per_pt, std::stod(m[2]) * cm_per_pt,
                       std::stod(m[3]) * cm_per_pt, std::stod(m[4]) * cm_per_pt});
    }
  }
  return words;
}

std::string pdf_info(const std::string& pdf, const std::string& key) {
  std::istringstream in(run("pdfinfo -f 1 -l 99 '" + pdf + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    // The colon is part of the match, so "Page" does not find the line "Pages: 2".
    if (line.rfind(key + ":", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    const size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first);
  }
  return std::string();
}

// The report owns the canvas and last merely points to the newest one, so it must not be used once
// that canvas is gone. The wrapper keeps a reference to the caller's pointer, which has to live as
// long as documents may begin.
void record_documents(TReportWorks& rw, print::RecordingCanvas*& last) {
  rw.SetCanvasWrapper([&last](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    last = wrapped.get();
    return wrapped;
  });
}

// This changes the one printer the whole process shares, so the settings stay in force for later
// tests until they are set again.
void printer_to_pdf(const std::string& pdf, int dpi) {
  QPrinter& printer = print::SystemPrinter::instance().printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setResolution(dpi);
  printer.setFullPage(false);
  printer.setCopyCount(1);
}

ReportTest::ReportTest() {
  rw.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
    auto recording = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording_ = recording.get();
    return recording;
  });
}

ReportTest::~ReportTest() { dialogs_.verify(); }

std::string ReportTest::path(const std::string& name) const {
  return dir_.filePath(QString::fromStdString(name)).toStdString();
}

void ReportTest::setup(TDestination destination, TPrinterOrientation orientation) {
  rw.Destination = destination;
  rw.SetUnits(uMM);
  rw.SetOrientation(orientation);
  rw.SetTopMargin(1);
  rw.SetBottomMargin(1);
  rw.SetLeftMargin(1);
  rw.SetRightMargin(1);
}

std::string reading_difference(const std::vector<print::RecordingCanvas::TextRun>& preview,
                               const std::vector<print::RecordingCanvas::TextRun>& output) {
  // The screen measures a word a little wider or narrower than the printer,
  // which moves what follows it on its line; lines keep their heights.
  constexpr double across = 0.3, down = 0.05;
  auto shown = [](const print::RecordingCanvas::TextRun& r) {
    std::ostringstream out;
    out << '"' << r.text << "\" at " << r.x << " " << r.y;
    return out.str();
  };
  // Runs are compared by position in the list, and the first mismatch ends the search. The length
  // checks come before either list is indexed. With equal text, x of 2.0 and 2.25 still agree,
  // while y of 5.0 and 5.1 do not.
  for (size_t i = 0; i < std::max(preview.size(), output.size()); ++i) {
    if (i >= preview.size()) return "the output goes on with " + shown(output[i]);
    if (i >= output.size()) return "the preview goes on with " + shown(preview[i]);
    const auto& p = preview[i];
    const auto& o = output[i];
    if (p.text != o.text || std::abs(p.x - o.x) > across || std::abs(p.y - o.y) > down)
      return "the preview shows " + shown(p) + ", the output " + shown(o);
  }
  return {};
}

// Needs a document to have been begun, because recording_ is set when the report asks for its
// canvas.
std::vector<std::string> ReportTest::texts() const {
  std::vector<std::string> out;
  std::istringstream in(recording_->dump());
  for (std::string line; std::getline(in, line);) {
    if (line.find(" text ") != std::string::npos) out.push_back(line);
  }
  return out;
}

}  // namespace report_test
