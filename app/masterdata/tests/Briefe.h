#pragma once
// The fixture of the letter tests: the seeded document company, a window
// data module per test and the customer form opened on a party, with its
// report component recorded.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/FakePorts.h"
#include "app/masterdata/KundenLieferanten_.h"
#include "app/report/testing/DocumentCompany.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/ui/UiTest.h"

namespace masterdata_test {

using report_test::document_company;

template <class Suite>
class letter_test : public report_test::document_test<Suite> {
 protected:
  using report_test::document_test<Suite>::c1;

  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  TKundenLieferanten& open(int nr) {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    EXPECT_TRUE(b1_->KK.Locate("Nr", TVariant(nr), {}));
    form_ = CreateForm<TKundenLieferanten>();
    form_->RW.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      return wrapped;
    });
    form_->Show();
    ui::test::settle();
    return *form_;
  }

  // The text runs of the recorded document: "p<page> text <x> <y> ...".
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    if (recording_ == nullptr) return out;
    std::istringstream in(recording_->dump());
    for (std::string line; std::getline(in, line);)
      if (line.find(" text ") != std::string::npos) out.push_back(line);
    return out;
  }

  // A recorded text run: its page, its corner in centimetres from the page's
  // corner, and its text.
  struct run {
    int page = 0;
    double x = 0, y = 0;
    std::string text;
  };
  std::vector<run> runs() const {
    std::vector<run> out;
    for (const std::string& line : texts()) {
      run r;
      std::istringstream in(line);
      std::string page, kind;
      in >> page >> kind >> r.x >> r.y;
      r.page = std::stoi(page.substr(1));
      const size_t last = line.rfind('"');
      const size_t first = line.rfind(" \"", last - 1);
      r.text = line.substr(first + 2, last - first - 2);
      out.push_back(r);
    }
    return out;
  }
  // The first run of the text, or null.
  static const run* find(const std::vector<run>& all, const std::string& text, int page = 0) {
    for (const run& r : all)
      if (r.text == text && (page == 0 || r.page == page)) return &r;
    return nullptr;
  }

  // Keeps a file for a person to look at.
  static void keep(const std::filesystem::path& file) {
    const std::filesystem::path kept = std::filesystem::path(ZR_ARTEFACTS) / file.filename();
    std::filesystem::create_directories(kept.parent_path());
    std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing);
  }

  data::testing::fake_main_window main_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TKundenLieferanten> form_;
  print::RecordingCanvas* recording_ = nullptr;
};

}  // namespace masterdata_test
