/*
 * Writes the rows that document tests print from straight into the company's tables. Seeding comes
 * first: it stores settings, pictures, words, customers, articles and text blocks, and it fills
 * the static payment method numbers that the tests then hand to new sales operations. Operations,
 * positions and overpayments are added per test on top of that. The helpers in the unnamed
 * namespace each write one kind of row; two of them are also offered to tests through members of
 * the same name.
 */
#include "app/report/testing/DocumentCompany.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "app/data/C1_.h"
#include "app/report/Email_.h"
#include "app/rules/testing/SalesRows.h"

namespace report_test {

// Zero until seed() has run; it stores the Index of each row it posts, so tests must read these
// numbers afterwards and not copy them into constants initialised earlier.
int document_company::kZahlungRechnung = 0;
int document_company::kZahlungBar = 0;
int document_company::kZahlungScheck = 0;
int document_company::kZahlungEinzug = 0;
int document_company::kZahlungKarte = 0;

namespace {

// A white picture with a coloured border and one diagonal, encoded as PNG in memory. The fill is
// needed because a new QImage holds uninitialised pixels, and the painter is ended before the
// image is saved so that the drawing is complete.
TVariant::Bytes png(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QPen(colour, 4));
  painter.drawRect(4, 4, width - 8, height - 8);
  painter.drawLine(4, 4, width - 4, height - 4);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return TVariant::Bytes(bytes.begin(), bytes.end());
}

void customer(TC1& c1, int nr, int anrede, const std::string& name1, const std::string& name2,
              const std::string& email) {
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(nr);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Anrede").SetAsInteger(anrede);
  c1.KK.FieldByName("Name1").SetAsString(name1);
  c1.KK.FieldByName("Name2").SetAsString(name2);
  c1.KK.FieldByName("Email").SetAsString(email);
  c1.KK.Post();
}

// Two rows belong to an article: the stock under the full number and the master under the part
// before the first star, "4711" for "4711*0000*0000". A number without a star is its own master,
// since substr then takes all of it. The master is appended on each call, so a second variant of
// the same master would append it again.
void article(TC1& c1, const std::string& artikel, const std::string& beschreibung, double bestand) {
  rules::testing::add_stock(c1, artikel, bestand);
  const std::string master = artikel.substr(0, artikel.find('*'));
  c1.AST.Append();
  c1.AST.FieldByName("Artikelnummer").SetAsString(master);
  c1.AST.FieldByName("Kurzbezeichnung").SetAsString("Artikel " + master);
  c1.AST.FieldByName("Beschreibung").SetAsString(beschreibung);
  c1.AST.FieldByName("Lagerartikel").SetAsBoolean(true);
  c1.AST.Post();
}

struct method {
  const char* name;
  const char* flag;  // nullptr: paid on invoice
};

int payment_method(TC1& c1, const method& m) {
  TVDRTable& iza = c1.IZA;
  iza.Append();
  iza.FieldByName("Name").SetAsString(m.name);
  iza.FieldByName("Frist").SetAsInteger(14);
  // All seven flags are written, at most one of them true. The null test has to come first,
  // because a std::string must not be compared with a null pointer. A flag name that is not in
  // this list would leave a method that looks like payment on invoice.
  for (const char* flag : {"EinzugWM", "Scheck", "Kreditkarte", "Einzug", "Bar", "PostNN", "NN"})
    iza.FieldByName(flag).SetAsBoolean(m.flag != nullptr && std::string(flag) == m.flag);
  iza.FieldByName("Text").SetAsString("Zahlbar bis FRISTDAT ohne Abzug.");
  iza.Post();
  // Nothing here sets Index, so it is read back from the row after posting.
  return iza.FieldByName("Index").AsInteger();
}

// A block of that name is rewritten (the company starts with default
// blocks, the mail texts among them).
void text_block(TC1& c1, const std::string& name, int nr, int usage, const std::string& text) {
  // FindKey leaves the table on the row it finds, which Edit then changes. Such a row keeps its
  // own Nr: the nr passed in counts only for a new block.
  if (c1.ITXT.FindKey({TVariant(name)})) {
    c1.ITXT.Edit();
  } else {
    c1.ITXT.Append();
    c1.ITXT.FieldByName("Name").SetAsString(name);
    c1.ITXT.FieldByName("Nr").SetAsInteger(nr);
  }
  // The usage is stored between stars, 13 as "*13*"; 0 leaves the field empty.
  c1.ITXT.FieldByName("Verwendung").SetAsString(usage > 0 ? "*" + std::to_string(usage) + "*" : "");
  // The text goes in by column position, so this depends on the order of the table's fields.
  c1.ITXT.Fields()[3].SetAsString(text);
  c1.ITXT.Post();
}

void word(TC1& c1, int art, int unterart, const std::string& text) {
  c1.SPRACHE.Append();
  c1.SPRACHE.FieldByName("Art").SetAsInteger(art);
  c1.SPRACHE.FieldByName("Unterart").SetAsInteger(unterart);
  c1.SPRACHE.FieldByName("T1").SetAsString(text);
  c1.SPRACHE.Post();
}

}  // namespace

void document_company::set(TC1& c1, int number, const std::string& value) { c1.seteinstellung(number, 0, value, ""); }

// The namespace in the call is needed: without it the member would find itself first and call
// itself without end. The same holds for word() below.
void document_company::text_block(TC1& c1, const std::string& name, int nr, int usage, const std::string& text) {
  report_test::text_block(c1, name, nr, usage, text);
}

void document_company::word(TC1& c1, int art, int unterart, const std::string& text) {
  report_test::word(c1, art, unterart, text);
}

// Meant to run once per company: words, customers, articles and payment methods are appended
// without a look for existing rows. The numeric settings are texts with a decimal comma, such as
// "0,19".
void document_company::seed(TC1& c1) {
  const std::pair<int, const char*> settings[] = {
      {1, "Muster Handel GmbH"}, {2, "Abt. Versand"}, {3, "Hauptstraße 1"}, {4, "79098"}, {5, "Freiburg"},
      {7, "0761 1234"}, {9, "info@muster.example"}, {10, "1234567890"}, {12, "Sparkasse Freiburg"},
      {13, "FRSPDE66XXX"}, {14, "DE12680501011234567890"}, {20, "FALSE"}, {22, "W4H2"}, {29, "1"},
      {32, "Muster"}, {41, "Muster Handel GmbH, Hauptstraße 1, 79098 Freiburg"}, {51, "0,19"}, {52, "0,07"},
      {58, "0"}, {100, "0"}, {101, "localhost"}, {102, "konto"}, {103, "geheim"},
      {104, "versand@muster.example"}, {105, "Muster Versand"}, {106, "antwort@muster.example"},
      {107, "Muster Büro"}, {169, "FALSE"}, {report::kMailAnmeldungOhneTls, "TRUE"}};
  for (const auto& [number, value] : settings) set(c1, number, value);
  // Number 22 has already been given the text "W4H2" in the settings above; here it gets a picture
  // too.
  const TVariant::Bytes stamp = png(160, 80, Qt::blue);
  c1.seteinstellungGraphic(22, 0, &stamp, "");
  const TVariant::Bytes letterhead = png(760, 160, Qt::darkGreen);
  c1.seteinstellungGraphic(21, 0, &letterhead, "");

  // The words of the documents, numbered as the layout asks for them.
  const std::pair<int, const char*> words[] = {
      {2, "vom"}, {9, "Seite"}, {10, "Gutschrift"}, {11, "Rechnung"}, {12, "Pos."}, {13, "Artikel"},
      {14, "Menge"}, {15, "Einheit"}, {16, "Bezeichnung"}, {18, "Einzelpreis"}, {19, "Gesamtpreis"},
      {20, "Gutschrift"}, {21, "Rechnung"}, {22, "Lieferantennr."}, {23, "Retoure"}, {24, "Referenz"},
      {25, "keine"}, {26, "Grund"}, {27, "Kundennr."}, {28, "Bestellnr."}, {29, "Bestellung vom"},
      {30, "USt-IdNr."}, {31, "Noch zu liefern"}, {32, "Netto"}, {33, "Verpackung/Versand"}, {34, "steuerfrei"},
      {35, "USt"}, {36, "Umsatzsteuer"}, {37, "Versand"}, {38, "Gesamtbetrag"}, {40, "Rücksendeschein"},
      {41, "Gutschrift und Rücksendeschein"}, {42, "Rechnung"}, {43, "Gutschrift/Rücksendeschein"},
      {44, "Lieferschein"}, {45, "Rechnung und Lieferschein"}};
  for (const auto& [n, text] : words) word(c1, 4, n, text);
  word(c1, 3, 1, "Nr.");
  word(c1, 3, 2, "vom");
  word(c1, 3, 17, "Lieferschein");
  word(c1, 6, 1, "Sehr geehrte Damen und Herren");
  word(c1, 6, 3, "Sehr geehrte Frau");

  customer(c1, kKundeMitMail, 3, "Meier", "Erika", kMailKunde);
  customer(c1, kKundeOhneMail, 1, "Schulz KG", "", "");
  article(c1, kArtikelA, "", kBestand);
  article(c1, kArtikelB, "", kBestand);
  article(c1, kArtikelKnapp, "", 1);
  article(c1, kArtikelLang,
          "Ein Artikel mit einer langen Beschreibung, die unter der Bezeichnung in kleiner Schrift über mehrere "
          "Zeilen läuft, damit die Zeile der Tabelle höher wird.",
          kBestand);

  text_block(c1, kEroeffnung, kEroeffnungNr, 13, "ANREDE\r\nwir berechnen Ihnen am DATUM:");
  text_block(c1, kSchluss, kSchlussNr, 14, "Mit freundlichen Grüßen\r\nEIGENERNAME");
  text_block(c1, kAnlage, kAnlageNr, 15, "Allgemeine Geschäftsbedingungen zu RECHNUNG.");
  // Usage 0 leaves Verwendung empty, so these two blocks are told apart by name alone. If the
  // company already has them, their texts are replaced and 904 and 905 are not used.
  text_block(c1, "ZR45V2(10)", 904, 0, "ANREDE\r\nanbei RECHNUNG als ANHANG zu Ihrer BESTELLUNG.\r\nABSENDER");
  text_block(c1, "ZR45V2(09)", 905, 0, "ANREDE\r\nIhre RECHNUNG liegt als ANHANG bei.\r\nABSENDER");

  kZahlungRechnung = payment_method(c1, {"Rechnung", nullptr});
  kZahlungBar = payment_method(c1, {"Bar", "Bar"});
  kZahlungScheck = payment_method(c1, {"Scheck", "Scheck"});
  kZahlungEinzug = payment_method(c1, {"Lastschrift", "Einzug"});
  kZahlungKarte = payment_method(c1, {"Karte", "Kreditkarte"});
}

// The name and address on the operation are fixed and not taken from the customer: an operation
// for kKundeOhneMail, stored as "Schulz KG", still carries "Meier GmbH". The payment method should
// be one of the numbers seed() filled in.
void document_company::add_operation(TC1& c1, int nr, int kunde, int za) {
  c1.VK.Append();
  c1.VK.FieldByName("Nr").SetAsInteger(nr);
  c1.VK.FieldByName("Kunde").SetAsInteger(kunde);
  c1.VK.FieldByName("Zahlungsart").SetAsInteger(za);
  c1.VK.FieldByName("KName1").SetAsString("Meier GmbH");
  c1.VK.FieldByName("KName2").SetAsString("Einkauf");
  c1.VK.FieldByName("KStrasse").SetAsString("Hauptstr. 1");
  c1.VK.FieldByName("KPlzOrt").SetAsString("88000 Ulm");
  c1.VK.Post();
}

int document_company::add_position(TC1& c1, int vg, const std::string& artikel, double anzahl, double epreis,
                                   int steuer, int uposnr, const std::string& upos) {
  // The shared helper takes the group number and title before the article, unlike this method, and
  // no VAT code; that is set afterwards on the row found by the returned index.
  const int index = rules::testing::add_position(c1, vg, uposnr, upos, artikel, anzahl, epreis);
  rules::testing::set_position_field(c1.VKPOS, vg, index, "Steuer", steuer);
  return index;
}

// The amount received and the overpayment are the same figure, so a call with 50 leaves all 50
// open. The date comes from the fixture's clock, which keeps it the same in every run.
int document_company::add_overpayment(TC1& c1, int kunde, double ueberzahlung) {
  TVDRTable& receipts = c1.VKZST;
  const int nr = c1.VKgetNextZNr();
  receipts.Append();
  receipts.FieldByName("Nr").SetAsInteger(nr);
  receipts.FieldByName("Kunde").SetAsInteger(kunde);
  receipts.FieldByName("Datum").SetAsDateTime(data::testing::fixture_now());
  receipts.FieldByName("Betrag").SetAsFloat(ueberzahlung);
  receipts.FieldByName("Art").SetAsInteger(3);
  receipts.FieldByName("Ueberzahlung").SetAsFloat(ueberzahlung);
  receipts.Post();
  return nr;
}

}  // namespace report_test
