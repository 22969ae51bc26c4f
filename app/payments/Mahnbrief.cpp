/*
 * Prints dunning letters and the draft of a court payment order from one dunning record.
 * lies_mahnposten copies the record into a mahnposten, and both prints work from such a copy.
 * mahn_fillin replaces words in capitals by amounts, dates and bank data; drucke_mahnung sends the
 * stored letter text through it, drucke_mahnbescheid sentences of its own. Settings, language
 * texts and customer data come from the global C1, which must exist before a call here. The letter
 * runs over as many pages as its text needs, while the court draft stays on one.
 */
#include "app/payments/Mahnbrief.h"

#include <cmath>
#include <filesystem>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/report/Brief_.h"
#include "app/report/DocumentPages.h"
#include "app/report/RptWorks.h"
#include "app/report/TextVariables.h"
#include "platform/db/DB.h"
#include "platform/db/Field.h"
#include "platform/rtl/Format.h"

namespace payments {
namespace {

constexpr const char* kSchrift = "Arial";
constexpr int kOffsetRechnung = 73;
// Settings: company name lines, street, town, bank, fees, own name, PDF
// resolution; bank connections (name, BIC, IBAN) of both banks.
constexpr int kFirmenname = 1, kFirmenzeile2 = 2, kStrasse = 3, kPlz = 4, kOrt = 5;
constexpr int kKonto1 = 10, kBlz1 = 11;
constexpr int kGebuehr1Mahnung = 30, kGebuehr2Mahnung = 31, kEigenerName = 32, kPdfAufloesung = 97;
struct bank_settings {
  int iban, name, bic;
};
// The members are setting numbers in the order IBAN, name, BIC, not ascending: bank 1 has its IBAN
// in 14, its name in 12 and its BIC in 13.
constexpr bank_settings kBank1{14, 12, 13}, kBank2{19, 17, 18};
// Language texts of the dunning letters (SPRACHE kind 7).
constexpr int kWortArt = 7, kWortRetoure = 1, kWortZinsen = 2, kWortZinssatz = 3, kWortZinsbetrag = 4,
              kWortBei = 5;

constexpr double kLinks = 1.5, kBreite = 16, kZeile = 0.5;
constexpr double kAdresseOben = 4.7, kBetreffY = 9.5, kTitelY = 10.2, kTextOben = 11.5, kFolgeseiteOben = 3.4;
constexpr double kStempelX = 1.8;

std::string setting(int number, TDateTime at) { return C1->geteinstellungstr(number, 0, at); }

// A setting that does not read as a number counts as 0, so it adds nothing to a sum.
double setting_amount(int number, TDateTime at) {
  double value = 0;
  return TryStrToFloat(setting(number, at), value) ? value : 0;
}

std::string bankverbindung(const bank_settings& bank, int spr) {
  const TDateTime heute = Date();
  return setting(bank.iban, heute) + " " + C1->getstring(spr, kWortArt, kWortBei) + " " + setting(bank.name, heute) +
         " (BIC: " + setting(bank.bic, heute) + ")";
}

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The stage's own date, today when it has none.
TDateTime stufendatum(const mahnposten& p) {
  // Stages other than the reminder and the first dunning take m2dat; mahn_fillin asks only for the
  // three known stages. A date of 0 counts as not set.
  const TDateTime datum = p.mahnart == kErinnerung ? p.edat : p.mahnart == kErsteMahnung ? p.m1dat : p.m2dat;
  return datum > 0 ? datum : Date();
}

// The rate is a fraction: 0.05 gives "5".
std::string zinssatz_text(double rate) { return FormatFloat("0.##", rate * 100); }

}  // namespace

// Reads the row the dataset stands on and does not move it, so the caller positions it first.
mahnposten lies_mahnposten(TDataSet& mahn) {
  mahnposten p;
  p.re = mahn.FieldByName("Re").AsInteger();
  p.kunde = mahn.FieldByName("Kunde").AsInteger();
  p.mahnart = mahn.FieldByName("Mahnart").AsInteger();
  p.mahnbetrag = mahn.FieldByName("Mahnbetrag").AsFloat();
  p.mahndatum = mahn.FieldByName("mahndatum").AsDateTime();
  p.tage = mahn.FieldByName("Tage").AsInteger();
  p.verzug = mahn.FieldByName("Verzug").AsDateTime();
  p.edat = mahn.FieldByName("Edat").AsDateTime();
  p.m1dat = mahn.FieldByName("1Mdat").AsDateTime();
  p.m2dat = mahn.FieldByName("2Mdat").AsDateTime();
  p.retoure = mahn.FieldByName("Retoure").AsInteger();
  p.retourengebuehr = mahn.FieldByName("Retourengebuehr").AsFloat();
  p.z = mahn.FieldByName("Z").AsInteger();
  return p;
}

// With re 120, an offset of 1000 and order 77 this gives "1120/77"; the order is looked up by re
// without the offset.
std::string rechnung_und_vorgang(const mahnposten& p) {
  return IntToStr(p.re + C1->getOffset(kOffsetRechnung)) + "/" + IntToStr(C1->getauftragfromrechnung(p.re));
}

// Builds a table of words and the functions that supply their values, then hands it to
// report::fill_in with the text. Many of the functions hold references to p and to locals such as
// zinsen, rate and summe, so the table must not outlive this call.
std::string mahn_fillin(const mahnposten& p, int spr, const std::string& anhang, const std::string& text) {
  const TDateTime datum = p.mahndatum;
  const auto betrag = [datum](double x) { return formfloat(x, datum); };
  const auto gebuehr = [&](int setting_number) {
    std::string out = betrag(setting_amount(setting_number, datum));
    if (p.retourengebuehr > 0)
      out += " " + C1->getstring(spr, kWortArt, kWortRetoure) + " " + betrag(p.retourengebuehr);
    return out;
  };
  double rate = 0;
  const double zinsen = C1->getzinsen(p.kunde, p.tage, p.mahnbetrag, rate);
  // The sum counts what the text itself names, judged before any word is
  // replaced.
  const bool mit_zinsen = contains(text, "ZINSENPLUS");
  // At most one dunning fee goes into the sum; the second dunning's wins when a text names both.
  const double letzte_gebuehr = contains(text, "GEBUEHR2MAHNUNG")   ? setting_amount(kGebuehr2Mahnung, datum)
                                : contains(text, "GEBUEHR1MAHNUNG") ? setting_amount(kGebuehr1Mahnung, datum)
                                                                    : 0;
  // For 100 owed, 2 interest, a dunning fee of 5 and a return fee of 3 the sum is 110, or 108 when
  // the text lacks ZINSENPLUS. The return fee is added whether or not the text names it.
  const double summe = p.mahnbetrag + (mit_zinsen ? zinsen : 0) + letzte_gebuehr + p.retourengebuehr;

  // A word that contains another stands before it, here and in rest: BANKVERBINDUNG1 before
  // BANKVERBINDUNG, MANDATDATUM before MANDAT, and DATUM last of all. Replaced the other way
  // round, MANDAT would leave a stray DATUM behind, so new words must keep this order.
  std::vector<report::text_variable> table = {
      {"ANHANG", true, [anhang] { return std::filesystem::path(anhang).filename().string(); }},
      {"ANREDE", false, [&p] { return C1->getBriefAnrede(p.kunde, 0); }},
      {"RECHNUNGSNUMMER", false, [&p] { return rechnung_und_vorgang(p); }},
      {"RECHNUNGSDATUM", false, [&p] { return datetostring(C1->getredat(p.re)); }},
      {"VERZUGDATUM", false, [&p] { return datetostring(p.verzug + 1); }},
      {"ERINNERUNGSDATUM", false, [&p] { return datetostring(p.edat); }},
      {"1MAHNUNGSDATUM", false, [&p] { return datetostring(p.m1dat); }},
      {"MAHNBETRAG", false, [&] { return betrag(p.mahnbetrag); }},
      {"GEBUEHR1MAHNUNG", false, [&] { return gebuehr(kGebuehr1Mahnung); }},
      {"GEBUEHR2MAHNUNG", false, [&] { return gebuehr(kGebuehr2Mahnung); }},
      {"RETOURENGEBUEHR", false, [&] { return betrag(p.retourengebuehr); }},
  };
  if (zinsen > 0) {
    table.push_back({"ZINSENPLUS", false, [&] {
                       return C1->getstring(spr, kWortArt, kWortZinsen) + " (" + zinssatz_text(rate) + " %" +
                              C1->getstring(spr, kWortArt, kWortZinssatz) + ") " +
                              C1->getstring(spr, kWortArt, kWortZinsbetrag) + " " + betrag(zinsen);
                     }});
  } else {
    // Without interest the word goes together with the blank before it, so no double blank stays
    // in the sentence.
    table.push_back({" ZINSENPLUS", false, [] { return std::string(); }});
  }
  const std::vector<report::text_variable> rest = {
      {"MAHNSUMME", false, [&] { return betrag(summe); }},
      {"BANKVERBINDUNG1", false, [spr] { return bankverbindung(kBank1, spr); }},
      {"BANKVERBINDUNG2", false, [spr] { return bankverbindung(kBank2, spr); }},
      {"BANKVERBINDUNG", false, [spr] { return bankverbindung(kBank1, spr); }},
      {"LETZTEFRIST", false, [&p] { return datetostring(C1->getletztefrist(p.kunde, p.mahndatum)); }},
      {"KUNDEBANK", false, [&p] { return C1->mahngetkundebank(p.z); }},
      {"MANDATDATUM", false, [&p] { return C1->mahngetkundemandatdatum(p.z); }},
      {"MANDAT", false, [&p] { return C1->mahngetkundemandat(p.z); }},
      {"EIGENERNAME", false, [] { return setting(kEigenerName, Date()); }},
  };
  table.insert(table.end(), rest.begin(), rest.end());
  if (p.mahnart >= kErinnerung && p.mahnart <= kZweiteMahnung)
    table.push_back({"DATUM", true, [&p] { return datetostring(stufendatum(p)); }});
  return report::fill_in(fillinabsender(text), table);
}

// The kind of return, 4 or 5, changes the title of a reminder but not of the two dunnings. An
// unknown stage has an empty title.
std::string mahn_titel(const mahnposten& p) {
  switch (p.mahnart) {
    case kErinnerung:
      return p.retoure == 4 ? "Scheckretoure" : p.retoure == 5 ? "Lastschriftretoure" : "Zahlungserinnerung";
    case kErsteMahnung: return "1. Mahnung";
    case kZweiteMahnung: return "2. Mahnung";
    default: return std::string();
  }
}

// Joins the numbers with "-", since the "/" of rechnung_und_vorgang would part folders in a file
// name. Unlike in the title, an unknown stage is named as a reminder. No file ending is added.
std::string mahn_dateiname(const mahnposten& p) {
  const char* art = p.mahnart == kErsteMahnung    ? "Erste Mahnung zur Rechnung "
                    : p.mahnart == kZweiteMahnung ? "Zweite Mahnung zur Rechnung "
                                                  : "Zahlungserinnerung zur Rechnung ";
  return art + IntToStr(p.re + C1->getOffset(kOffsetRechnung)) + "-" + IntToStr(C1->getauftragfromrechnung(p.re));
}

namespace {

void seite_einrichten(TReportWorks& rw) {
  rw.Title = "Mahnungsdruck";
  rw.SetUnits(uMM);
  rw.SetOrientation(poPortrait);
  rw.SetTopMargin(1);
  rw.SetBottomMargin(1);
  rw.SetLeftMargin(1);
  rw.SetRightMargin(1);
}

class mahnung_layout {
 public:
  mahnung_layout(TReportWorks& rw, const mahnposten& p, const mahn_optionen& o) : rw_(rw), p_(p), o_(o) {}

  void draw() {
    seite_einrichten(rw_);
    int dpi = 0;
    if (TryStrToInt(setting(kPdfAufloesung, Date()), dpi) && dpi > 0) rw_.PDFResolution = dpi;
    rw_.StartDoc();
    // The lower limit for the page's content: a footer reserve of 2 gives 25, and body() lets the
    // text run to 23. The stamp gets the same limit.
    fussy_ = 27 - report::footer_reserve(rw_, p_.mahndatum);
    formbrief(rw_, o_.briefkopf, p_.mahndatum, 0, 0, static_cast<float>(fussy_), o_.briefkopf != 1, o_.sprache, true,
              false);
    rw_.SetFont(kSchrift, 10);
    rw_.FontRegular();
    // For a customer not in the database the address stays empty; the rest of the letter is still
    // printed.
    if (C1->isInDatabase(p_.kunde)) {
      for (int line = 1; line <= 4; ++line) {
        rw_.GoToXY(kLinks, kAdresseOben + 0.4 * (line - 1));
        rw_.Print(C1->getAdressZeile(line, p_.kunde));
      }
    }
    rw_.FontBold();
    rw_.GoToXY(kLinks, kBetreffY);
    rw_.Print("Rechnung Nr. " + rechnung_und_vorgang(p_) + "; Ihre Kunden-Nr.: " + IntToStr(p_.kunde));
    rw_.GoToXY(kLinks, kTitelY);
    rw_.Print(mahn_titel(p_));
    rw_.FontRegular();
    const double last = body();
    if (o_.stempel) report::print_stamp(rw_, p_.mahndatum, kStempelX, last, fussy_);
    rw_.EndDoc();
  }

 private:
  // The next y below the text.
  double body() {
    std::string text = mahn_fillin(p_, o_.sprache, o_.anhang, C1->getmahntext(p_.mahnart, p_.retoure, o_.sprache));
    double y = kTextOben;
    for (;;) {
      rw_.SetFont(kSchrift, 10);
      rw_.FontRegular();
      double last = y;
      const std::string rest = rw_.printwrapped(text, kLinks, kBreite, y, kZeile, last, fussy_ - 2);
      // An unchanged rest means nothing fitted, and stopping there keeps the loop from adding
      // pages without end. text is empty here only when the letter had no text at all, since later
      // rounds begin with a non-empty rest.
      if (rest.empty() || rest == text) return text.empty() ? y + 1 : last + 0.5;
      text = rest;
      y = np();
    }
  }

  double np() {
    rw_.SetFont(kSchrift, 10);
    rw_.FontRegular();
    rw_.ClearTabs();
    const int tab = rw_.SetTab(12, jRight) + 1;
    rw_.GotoY(27.5);
    // Printed before NewPage, hence the + 1: page 1 ends with "/... 2". The number in the next
    // page's heading is taken after NewPage and needs none.
    rw_.PrintTab(tab, "/... " + IntToStr(rw_.PageNum() + 1));
    rw_.ClearTabs();
    rw_.NewPage();
    rw_.FontBold();
    rw_.GoToXY(kLinks, 0);
    rw_.Print(setting(kFirmenname, p_.mahndatum));
    rw_.GoToXY(kLinks, 0.5);
    rw_.Print(setting(kFirmenzeile2, p_.mahndatum));
    rw_.FontRegular();
    rw_.GoToXY(kLinks, 1.4);
    rw_.Print("Seite " + IntToStr(rw_.PageNum()) + " zum Schreiben vom " + datetostring(p_.mahndatum));
    return kFolgeseiteOben;
  }

  TReportWorks& rw_;
  const mahnposten& p_;
  const mahn_optionen& o_;
  double fussy_ = 27;
};

// Sets the weight on each call, so bold does not carry over to the next line; the size stays as
// last set.
void text_at(TReportWorks& rw, double x, double y, const std::string& text, bool bold = false) {
  if (bold)
    rw.FontBold();
  else
    rw.FontRegular();
  rw.GoToXY(x, y);
  rw.Print(text);
}

}  // namespace

void drucke_mahnung(TReportWorks& rw, const mahnposten& p, const mahn_optionen& o) { mahnung_layout(rw, p, o).draw(); }

void drucke_mahnbescheid(TReportWorks& rw, const mahnposten& p) {
  const TDateTime heute = Date();
  seite_einrichten(rw);
  rw.StartDoc();
  rw.SetFont(kSchrift, 14);
  text_at(rw, kLinks, 0, "Entwurf für Mahnbescheid", true);
  rw.SetFont(kSchrift, 10);
  text_at(rw, kLinks, 1.6, "Antragsgegner", true);
  if (C1->isInDatabase(p.kunde)) {
    std::vector<std::string> zeilen = {C1->getAdressZeile(1, p.kunde), C1->getAdressZeile(2, p.kunde)};
    const std::string vertreter = C1->getgesetzlichenvertreter(p.kunde);
    if (!vertreter.empty()) zeilen.push_back("Vertreten durch " + vertreter);
    zeilen.push_back(C1->getAdressZeile(3, p.kunde));
    double y = 2.6;
    // y ends one step below the last line. Four lines from 2.6 leave it at 4.2 and the town goes
    // to 4.4; three leave it at 3.8 and the town goes to 4.0.
    for (const std::string& zeile : zeilen) {
      text_at(rw, kLinks, y, zeile);
      y += 0.4;
    }
    // The town line stands apart, below the last line.
    text_at(rw, kLinks, y - 0.4 + 0.6, C1->getAdressZeile(4, p.kunde), true);
  }
  text_at(rw, kLinks, 7.5, "Antragsteller", true);
  text_at(rw, kLinks, 8.2,
          setting(kFirmenname, heute) + " " + setting(kFirmenzeile2, heute) + ", " + setting(kStrasse, heute) +
              " in " + setting(kPlz, heute) + "  " + setting(kOrt, heute));
  text_at(rw, kLinks, 8.9, "Bankverbindung: Konto " + setting(kKonto1, heute) + "  BLZ " + setting(kBlz1, heute));
  text_at(rw, kLinks, 10, "macht gegen Sie", true);
  text_at(rw, kLinks, 10.8, "folgenden Anspruch geltend", true);
  text_at(rw, kLinks, 11.5,
          mahn_fillin(p, 0, "", "Warenkauf/Leistungsinanspruchnahme wie Rechnung Nr. RECHNUNGSNUMMER vom RECHNUNGSDATUM"));
  text_at(rw, kLinks, 13.5, "Hauptforderung", true);
  text_at(rw, kLinks, 13.9, formfloat(p.mahnbetrag, p.mahndatum));
  text_at(rw, kLinks, 14.3, "Nebenforderung", true);
  // The second dunning's fee is used whatever the stage of p, together with the return fee: 5 and
  // 3 give 8.
  text_at(rw, kLinks, 14.7, formfloat(p.retourengebuehr + setting_amount(kGebuehr2Mahnung, p.mahndatum), p.mahndatum));
  double rate = 0;
  const double zinsen = C1->getzinsen(p.kunde, p.tage, p.mahnbetrag, rate);
  text_at(rw, 6.5, 15.5, "Zinsen", true);
  // mahn_fillin turns VERZUGDATUM into the day after p.verzug. The interest is printed even when
  // it is 0, unlike in the letter.
  text_at(rw, 6.5, 15.9,
          mahn_fillin(p, 0, "", zinssatz_text(rate) + "% seit dem VERZUGDATUM = " + formfloat(zinsen, p.mahndatum)));
  rw.EndDoc();
}

}  // namespace payments
