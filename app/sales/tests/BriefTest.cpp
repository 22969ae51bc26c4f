/*
 * Fills a test database with the printed words and text blocks of two documents and gives tests a
 * way to look into the PDFs made from them. The seeding builds on the document company, so that
 * runs first; the words then go in as rows keyed by document and number, and the text blocks after
 * them. On the reading side a PDF is copied to the artefacts folder before its words are
 * extracted, and the word search returns pointers into that extracted list.
 */
#include "app/sales/tests/BriefTest.h"

#include <gtest/gtest.h>

namespace sales_test {

namespace fs = std::filesystem;

namespace {

// Appends without looking for an existing row, unlike text_block, so a pair of Art and Unterart is
// meant to come once.
void word(TC1& c1, int art, int unterart, const std::string& text) {
  c1.SPRACHE.Append();
  c1.SPRACHE.FieldByName("Art").SetAsInteger(art);
  c1.SPRACHE.FieldByName("Unterart").SetAsInteger(unterart);
  c1.SPRACHE.FieldByName("T1").SetAsString(text);
  c1.SPRACHE.Post();
}

}  // namespace

void brief_company::text_block(TC1& c1, const std::string& name, int nr, int usage, const std::string& text) {
  // A block found by name keeps its number: nr counts only when the row is new.
  if (c1.ITXT.FindKey({TVariant(name)})) {
    c1.ITXT.Edit();
  } else {
    c1.ITXT.Append();
    c1.ITXT.FieldByName("Name").SetAsString(name);
    c1.ITXT.FieldByName("Nr").SetAsInteger(nr);
  }
  // A usage of 4 is stored as "*4*", and 0 as an empty string.
  c1.ITXT.FieldByName("Verwendung").SetAsString(usage > 0 ? "*" + std::to_string(usage) + "*" : "");
  // The text goes in by position, so it depends on the column order of ITXT.
  c1.ITXT.Fields()[3].SetAsString(text);
  c1.ITXT.Post();
}

void brief_company::seed(TC1& c1) {
  report_test::document_company::seed(c1);
  const std::pair<int, const char*> angebot[] = {
      {4, "vom"},          {7, "weiter auf Seite"}, {8, "Seite"},        {9, "Angebot"},
      {10, "Voranschlag"}, {11, "Pos."},            {12, "Artikel"},     {13, "Menge"},
      {14, "Einheit"},     {15, "Bezeichnung"},     {16, "Listenpreis"}, {17, "Rabatt"},
      {18, "Nettopreis"},  {19, "Gesamtpreis"},     {20, "Angebot"},     {21, "Kostenvoranschlag"},
      {22, "Kundennr."},   {23, "Anfrage"},         {24, "Anfrage vom"}, {25, "Mit freundlichen Grüßen"},
      {26, "Gesamtsumme"}};
  for (const auto& [n, text] : angebot) word(c1, 1, n, text);
  const std::pair<int, const char*> bestaetigung[] = {
      {1, "Auftragsbestätigung"}, {2, "vom"},         {3, "Woche"},          {4, "Wochen"},
      {5, "sofort"},              {6, "weiter auf Seite"}, {7, "Seite"},     {8, "der"},
      {9, "Pos."},                {10, "Artikel"},    {11, "Menge"},         {12, "Einheit"},
      {13, "Bezeichnung"},        {14, "Einzelpreis"}, {15, "Gesamtpreis"},  {16, "Lieferfrist"},
      {17, "Auftragsbestätigung"}, {18, "Kundennr."}, {19, "Bestellnr."},    {20, "Bestellung vom"},
      {21, "Summe"},              {22, "Netto"},      {23, "Umsatzsteuer"},  {24, "Verpackung/Versand"},
      {25, "ohne USt"},           {26, "% USt"},      {27, "Versand"},       {28, "Gesamtbetrag"},
      {29, "Mit freundlichen Grüßen"}};
  for (const auto& [n, text] : bestaetigung) word(c1, 2, n, text);

  text_block(c1, "Eröffnung Angebot", kAngebotEroeffnung, 1,
             "ANREDE\r\nwir danken für Ihre Anfrage ANFRAGENRDATUM und bieten INKLEXKL Umsatzsteuer an:");
  text_block(c1, "Schluss Angebot", kAngebotSchluss, 2, "Das Angebot gilt FREIBLEIBENDBIS.\r\nEIGENERNAME");
  text_block(c1, "ZR45V2(05)", 923, 0, "ANREDE\r\nanbei ANGEBOT als ANHANG.\r\nABSENDER");
  text_block(c1, "Eröffnung Bestätigung", kBestEroeffnung, 4, "ANREDE\r\nwir bestätigen Ihre BESTELLUNG BESTELLER:");
  text_block(c1, "Schluss Bestätigung", kBestSchluss, 5, "Vielen Dank.\r\nEIGENERNAME");
  text_block(c1, "Anlage Bestätigung", kBestAnlage, 6, "Lieferbedingungen zu BESTÄTIGUNG.");
  text_block(c1, "ZR45V2(06)", 927, 0, "ANREDE\r\nanbei BESTÄTIGUNG als ANHANG.\r\nABSENDER");
  text_block(c1, "Widerrufsbelehrung", 928, 0, kWiderruf);
}

std::vector<report_test::Word> kept_pdf_words(const std::string& pdf) {
  // A missing file is reported here with its path; the copy below then throws, so no words come
  // back.
  EXPECT_TRUE(fs::exists(pdf)) << pdf;
  const fs::path kept = fs::path(ZR_ARTEFACTS) / fs::path(pdf).filename();
  fs::create_directories(kept.parent_path());
  // A rerun replaces the kept copy, and so does another PDF of the same file name.
  fs::copy_file(pdf, kept, fs::copy_options::overwrite_existing);
  return report_test::pdf_words(pdf);
}

const report_test::Word* find_word(const std::vector<report_test::Word>& words, const std::string& text, int page) {
  // Matches whole words exactly and returns the first hit, a pointer that lives no longer than the
  // caller's vector.
  for (const report_test::Word& w : words)
    if (w.text == text && w.page == page) return &w;
  return nullptr;
}

}  // namespace sales_test
