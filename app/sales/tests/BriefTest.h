#pragma once
// What the offer's and the confirmation's tests add to the document
// company: the words of the two documents, their text blocks with
// variables, the mail texts and the cancellation policy; and the helpers
// that look into their PDFs.

#include <filesystem>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/ReportTest.h"

namespace sales_test {

struct brief_company {
  static constexpr int kAngebotEroeffnung = 921, kAngebotSchluss = 922;
  static constexpr int kBestEroeffnung = 924, kBestSchluss = 925, kBestAnlage = 926;
  static constexpr const char* kWiderruf = "Widerrufsbelehrung: Sie können Ihre Bestellung binnen 14 Tagen widerrufen.";

  // The document company with the words and texts of both documents.
  static void seed(TC1& c1);
  // A text block of that name, rewritten when it exists.
  static void text_block(TC1& c1, const std::string& name, int nr, int usage, const std::string& text);
};

// The words of a PDF, the file kept under the artefacts for a person.
std::vector<report_test::Word> kept_pdf_words(const std::string& pdf);
const report_test::Word* find_word(const std::vector<report_test::Word>& words, const std::string& text, int page = 1);

}  // namespace sales_test
