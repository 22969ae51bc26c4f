#pragma once
// The text runs of a document recorded from a form's report component:
// page, corner in centimetres from the page's corner, and text.

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/report/RptWorks.h"
#include "platform/print/RecordingCanvas.h"

namespace masterdata_test {

class aufzeichnung {
 public:
  struct run {
    int page = 0;
    double x = 0, y = 0;
    std::string text;
  };

  // Records every later document of rw.
  explicit aufzeichnung(TReportWorks& rw) {
    rw.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      return wrapped;
    });
  }

  std::vector<run> runs() const {
    std::vector<run> out;
    if (recording_ == nullptr) return out;
    std::istringstream in(recording_->dump());
    for (std::string line; std::getline(in, line);) {
      if (line.find(" text ") == std::string::npos) continue;
      run r;
      std::istringstream fields(line);
      std::string page, kind;
      fields >> page >> kind >> r.x >> r.y;
      r.page = std::stoi(page.substr(1));
      // The quoted font name comes first, then the quoted text.
      const size_t font_end = line.find('"', line.find('"') + 1);
      const size_t first = line.find('"', font_end + 1);
      const size_t last = line.rfind('"');
      for (size_t i = first + 1; i < last; ++i) {
        r.text += line[i];
        if (line[i] == '"') ++i;
      }
      out.push_back(r);
    }
    return out;
  }
  int pages() const {
    int n = 0;
    for (const run& r : runs()) n = std::max(n, r.page);
    return n;
  }
  // The runs of a page (0: all) whose text contains part.
  std::vector<run> with(const std::string& part, int page = 0) const {
    std::vector<run> out;
    for (const run& r : runs())
      if (r.text.find(part) != std::string::npos && (page == 0 || r.page == page)) out.push_back(r);
    return out;
  }

 private:
  print::RecordingCanvas* recording_ = nullptr;
};

}  // namespace masterdata_test
