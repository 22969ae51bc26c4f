/*
 * Loads the company's settings from the database into a plain model, lets the dialog edit that
 * copy, then checks it and writes it back. laden fills simple values into the map werte and the
 * rest into grids, accounts, language names and label data; speichern normalizes the bank numbers,
 * runs pruefen and only then calls schreibe_alles inside one transaction. Nearly all access goes
 * through the global C1, which has to exist before these methods run. The database mode is the
 * exception: it lives in an INI file, in a section per company slot. Rates are percent in the
 * model and fractions in the store.
 */
#include "app/settings/Einstellmodell.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "app/data/BankData.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/SessionPort.h"
#include "app/data/SettingsNumbers.h"
#include "app/data/WriteTransaction.h"
#include "app/report/Email_.h"
#include "app/settings/Kontenrahmen.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/PrinterList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"

namespace settings {
namespace {

constexpr const char* kIni = "ZR45.INI";
constexpr const char* kModusSchluessel = "Datenbankmodus";
// Price group g is stored under setting 66 + g, so group 0 is 66 and group 3 is 69.
constexpr int kPreisgruppeBasis = 66;
constexpr int kEtiketten = 93;
constexpr int kNachkommastellen = 60, kKurzartikel = 61, kSprachvorgabe = 58;
constexpr int kKontenrahmen = 37, kVerfahren = 36;
constexpr int kGebuehr1 = 30, kGebuehr2 = 31, kVerzugszinsen = 35;
constexpr int kWaehrung = 42;
constexpr int kAufloesung = 97, kPort = 168, kLieferungUndRechnung = 100;
constexpr int kMaxNachkommastellen = 6;
// Parallel to kDatierteNummern: laden pairs number and title by index, so both lists must keep the
// same order and length.
constexpr std::array<const char*, 7> kRastertitel{
    "Systemwährung", "Allgem. Umsatzsteuersatz", "Erm. Umsatzsteuersatz", "§24 Forstwirtsch.Erzeugnisse",
    "§24 Landwirtsch.Erzeugnisse", "§24 Übrige Erzeugnisse", "Basiszinssatz"};

// Reading never stops the loading: a value that cannot be read is empty.
std::string lies(int nummer) {
  try {
    return C1->geteinstellungstr(nummer, 0, Now());
  } catch (const std::exception&) {
    return std::string();
  }
}

// Missing, unreadable and non-numeric values all give 0, so callers cannot tell them from a stored
// 0 and must choose their defaults with that in mind.
int lies_zahl(int nummer) {
  int value = 0;
  return TryStrToInt(lies(nummer), value) ? value : 0;
}

// The description is stored beside the value and also names the field in the messages of pruefen;
// a number the table does not know gives an empty text.
std::string beschreibung(int nummer) {
  const data::setting_number* n = data::find_setting_number(nummer);
  return n ? std::string(n->editor_description) : std::string();
}

// Returns the first column of each row, so the query must select the wanted name first. Callers
// see a failed query and an empty table alike, as an empty list.
std::vector<std::string> namen(const std::string& sql) {
  std::vector<std::string> result;
  try {
    auto q = data::company_query(sql);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) result.push_back(q->Fields()[0].AsString());
  } catch (const std::exception&) {
    result.clear();  // a failing list query leaves the list as it was: empty here
  }
  return result;
}

// The stored name when the list holds it, else the first item (empty list:
// empty).
std::string auswahl(const std::vector<std::string>& liste, const std::string& gespeichert) {
  if (std::find(liste.begin(), liste.end(), gespeichert) != liste.end()) return gespeichert;
  return liste.empty() ? std::string() : liste.front();
}

bool ist_datum(const std::string& text, TDateTime& d) { return TryStrToDate(text, d); }

std::string zeile_text(int zeile) { return "Zeile " + IntToStr(zeile); }

// Removes at most one separator: "D:/Daten/" becomes "D:/Daten". A lone "/" becomes empty, which
// schreibe_ordner treats like a folder not given.
std::string ohne_trenner(std::string ordner) {
  if (!ordner.empty() && (ordner.back() == '/' || ordner.back() == '\\')) ordner.pop_back();
  return ordner;
}

bool ordner_anlegen(const std::string& ordner) {
  std::error_code error;
  // create_directories returns false for a folder that already exists, so its result says nothing
  // about success; the question is_directory decides. The error_code overloads report failures
  // without throwing.
  std::filesystem::create_directories(ordner, error);
  return std::filesystem::is_directory(ordner, error);
}

// The running session's folder takes precedence; without a session the path comes from C1. The INI
// file and the replacement folders of schreibe_ordner both hang on this choice.
std::filesystem::path datenordner() {
  if (data::company_session* s = data::running_session()) return s->data_folder();
  return std::filesystem::path(C1->getaliaspath());
}

}  // namespace

const std::array<const char*, 11>& seitennamen() {
  static const std::array<const char*, 11> names = {
      "Betrieb (Stammdaten)", "Betrieb (Briefkopf etc.)", "Rechengrößen", "Standardformulare/ Darstellung",
      "Zahlungs-/ Versandarten", "Textbausteine", "Länder/ Banken", "Kontierung", "Sprachen",
      "Systemeinstellungen", "EMail-Texte"};
  return names;
}

// The flag marks settings kept strictly as "TRUE" or "FALSE"; a text after it is the description
// stored while the setting is not "TRUE". The list drives loading only: schreibe_alles names its
// numbers itself, so a setting added here must be added there too or its changes are not saved.
const std::vector<schlichte_einstellung>& schlichte_einstellungen() {
  static const std::vector<schlichte_einstellung> list = {
      {7, false},    {8, false},   {65, false},  {9, false},   {24, false},   {23, false},  {10, false},
      {11, false},   {12, false},  {176, false}, {13, false},  {14, false},   {171, false},
      {172, true, "Bank (1) Sepa Lastschr."},    {15, false},  {16, false},   {17, false},  {177, false},
      {18, false},   {19, false},  {173, false}, {174, true, "Bank (2) Sepa Lastschr."},   {20, true},
      {175, false},  {57, true},   {109, false}, {32, false},  {33, false},   {34, false},  {61, true},
      {39, false},   {40, false},  {178, false}, {90, false},  {91, false},   {92, true},   {94, false},
      {95, false},   {96, true},   {97, false},  {98, true},   {43, false},   {44, false},  {45, false},
      {101, false},  {168, false}, {169, true},
      {102, false},  {103, false}, {104, false}, {105, false}, {106, false},  {107, false}, {108, true},
      {99, true},    {report::kMailZertifikatPruefen, true},   {report::kMailZertifikatsdatei, false},
      {report::kMailAnmeldungOhneTls, true},     {50, true},   {100, false},  {110, true},  {111, false},
  };
  return list;
}

const schlichte_einstellung* finde_schlicht(int nummer) {
  for (const schlichte_einstellung& s : schlichte_einstellungen())
    if (s.nummer == nummer) return &s;
  return nullptr;
}

// Uses find rather than the index operator, so that asking for a number never loaded gives an
// empty text without adding an entry to werte.
std::string einstell_modell::wert(int nummer) const {
  const auto it = werte.find(nummer);
  return it == werte.end() ? std::string() : it->second;
}

std::string einstell_modell::ini_datei() { return (datenordner() / kIni).string(); }

// The pointer leads into the model's own grid, so changes through it are what pruefen and
// schreibe_raster see. Callers must expect nullptr for a number without a grid.
datiertes_raster* einstell_modell::raster_von(int nummer) {
  for (datiertes_raster& r : raster)
    if (r.nummer == nummer) return &r;
  return nullptr;
}

// Lines for a grid that came up empty, in the form the user sees: date, then percent, or for 42 a
// factor with its symbol. They are ordinary lines from then on, and the next save stores them;
// "19" for 51 is written as 0.19.
std::vector<datierte_zeile> einstell_modell::vorgabezeilen(int nummer) {
  using Z = datierte_zeile;
  switch (nummer) {
    case 42:
      return {Z{"01.01.1950", "1", "DM"}, Z{"01.01.2002", "1,95583", "€"}};
    case 51:
    case 56:
      return {Z{"01.01.1993", "15", ""}, Z{"01.04.1998", "16", ""}, Z{"01.01.2007", "19", ""}};
    case 52:
      return {Z{"01.01.1993", "7", ""}};
    case 54:
      return {Z{"01.01.1993", "5", ""}, Z{"01.01.2007", "5,5", ""}};
    case 55:
      return {Z{"01.01.1993", "8,5", ""}, Z{"01.01.1994", "9", ""}, Z{"01.04.1996", "9,5", ""}, Z{"01.01.2007", "10,7", ""}};
    case 49: {
      static const char* const rows[][2] = {
          {"01.01.2002", "2,57"},  {"01.07.2002", "2,47"},  {"01.01.2003", "1,97"}, {"01.07.2003", "1,22"},
          {"01.01.2004", "1,14"},  {"01.07.2004", "1,13"},  {"01.01.2005", "1,21"}, {"01.07.2005", "1,17"},
          {"01.01.2006", "1,37"},  {"01.07.2006", "1,95"},  {"01.01.2007", "2,7"},  {"01.07.2007", "3,19"},
          {"01.01.2008", "3,32"},  {"01.07.2008", "3,19"},  {"01.01.2009", "1,62"}, {"01.07.2009", "0,12"},
          {"01.07.2011", "0,37"},  {"01.01.2012", "0,12"},  {"01.01.2013", "-0,13"}, {"01.07.2013", "-0,38"},
          {"01.01.2014", "-0,63"}};
      std::vector<Z> z;
      for (const auto& r : rows) z.push_back(Z{r[0], r[1], ""});
      return z;
    }
    default:
      return {};
  }
}

// ---- Loading ----

void einstell_modell::laden() {
  try {
    const TIniFile ini(ini_datei());
    // Only a stored 1 counts as mode 1; a missing key or another number gives 0. vorgefunden keeps
    // the mode as found, so that speichern can tell whether the user changed it.
    vorgefunden = ini.ReadInteger(IntToStr(C1->company_slot()), kModusSchluessel, 0) == 1 ? 1 : 0;
  } catch (const std::exception&) {
    vorgefunden = 0;
  }
  datenbankmodus = vorgefunden;
  // Has to run before lade_listen, which compares entries of werte with the available names and
  // printers and corrects them.
  lade_schlicht();
  lade_anzeige();
  for (size_t i = 0; i < raster.size(); ++i) {
    // The number must be set before lade_raster, which queries by it and uses it to choose between
    // currency and percent.
    raster[i].nummer = kDatierteNummern[i];
    raster[i].titel = kRastertitel[i];
    lade_raster(raster[i]);
  }
  preisgruppe_zeigen(0);
  // An unreadable fee counts as 0. schreibe_alles formats the stored amount in the same way to
  // recognise an untouched field, so the two conversions must stay alike.
  auto gebuehr = [&](int nummer) {
    double betrag = 0;
    if (!TryStrToFloat(lies(nummer), betrag)) betrag = 0;
    return formfloat(betrag, Now());
  };
  gebuehr1 = gebuehr(kGebuehr1);
  gebuehr2 = gebuehr(kGebuehr2);
  zinsen = verzugszinsen_lesen(lies(kVerzugszinsen));
  // Limits the decimals to 2 to 6: 0 is shown as 2, and 8 as 6.
  nachkommastellen = IntToStr(std::min(std::max(C1->nachkommastellen, 2), kMaxNachkommastellen));
  lade_listen();
  lade_konten();
  lade_sprachen();
}

void einstell_modell::lade_schlicht() {
  for (const schlichte_einstellung& s : schlichte_einstellungen()) {
    const std::string text = lies(s.nummer);
    // The comparison is exact: a flag stored as "true", "1" or nothing at all is loaded as
    // "FALSE".
    werte[s.nummer] = s.flag ? (text == "TRUE" ? "TRUE" : "FALSE") : text;
  }
  // The certificate check is on unless explicitly switched off.
  setze_flag(report::kMailZertifikatPruefen, lies(report::kMailZertifikatPruefen) != "FALSE");
  // The whole entry must match: "BY Bayern" stays, while "BY" alone is cleared.
  for (int n : {176, 177}) {
    const auto& items = bundeslaender();
    if (std::find(items.begin(), items.end(), werte[n]) == items.end()) werte[n].clear();
  }
  if (werte[kPort].empty()) werte[kPort] = "25";
  const int dpi = lies_zahl(kAufloesung);
  // Only 75, 150 and 600 are taken over. Anything else becomes 300, so a stored 200 and an empty
  // value, read as 0, both end there.
  werte[kAufloesung] = dpi == 75 || dpi == 150 || dpi == 600 ? IntToStr(dpi) : "300";
  werte[kLieferungUndRechnung] = lies_zahl(kLieferungUndRechnung) == 1 ? "1" : "0";
  // Replaces the value loaded in the loop above with the one C1 is working with; schreibe_alles
  // later sets both again.
  setze_flag(kKurzartikel, C1->kurzartikel);
  // The eight label values are read one by one with 21 to 28 as second argument and the start with
  // 29, whereas schreibe_alles writes them as one text under 0.
  for (int i = 0; i < 8; ++i) etiketten[i] = C1->geteinstellungstr(kEtiketten, 21 + i, Now());
  estart = etiketten_start(C1->geteinstellungstr(kEtiketten, 29, Now()));
}

// These values are for display only and are not written by schreibe_alles. They are read as of
// now, so they need loading again after a dated setting was edited elsewhere.
void einstell_modell::lade_anzeige() {
  for (int n : {1, 2, 3, 4, 5, 6, 62, 63, 64, 25, 41}) anzeige[n] = lies(n);
  anzeige[29] = steuerstatus_seite(lies_zahl(29));
  briefkopf_heute = briefkopf_lesen(lies(21));
  stempel_heute = stempel_lesen(lies(22));
}

void einstell_modell::lade_raster(datiertes_raster& r) {
  r.zeilen.clear();
  try {
    auto q = data::company_query("SELECT * FROM einstellungen WHERE art=" + IntToStr(r.nummer));
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      datierte_zeile z;
      z.ab = DateToStr(q->FieldByName("Ab").AsDateTime());
      const std::string wert = q->FieldByName("Wert").AsString();
      // Currency rows hold a symbol and a factor in one text and are split here; the factor is
      // shown as it is, without the percent conversion of the other grids.
      if (r.nummer == kWaehrung) {
        const waehrung w = waehrung_lesen(wert);
        z.symbol = w.symbol;
        z.wert = FloatToStr(w.faktor);
      } else {
        double v = 0;
        // The store holds a fraction and the grid shows percent: 0.19 becomes "19". A value that
        // is not a number is shown as "0".
        z.wert = TryStrToFloat(wert, v) ? FloatToStr(v * 100) : "0";
      }
      r.zeilen.push_back(z);
    }
  } catch (const std::exception&) {
    // what was read stays; the grid is not left half-unloaded for later pages
  }
  if (r.zeilen.empty()) r.zeilen = vorgabezeilen(r.nummer);
}

void einstell_modell::lade_listen() {
  zahlungsweisen = namen("SELECT name FROM iza");
  lastschriften = namen("SELECT name FROM iza WHERE einzug");
  versandarten = namen("SELECT name FROM iva");
  // A stored name that no longer exists is replaced by the first one in the list, and the next
  // save writes that replacement. Setting 178 may only name a method from the query on einzug.
  werte[90] = auswahl(zahlungsweisen, werte[90]);
  werte[178] = auswahl(lastschriften, werte[178]);
  werte[91] = auswahl(versandarten, werte[91]);
  try {
    drucker = print::printer_names();
  } catch (const std::exception&) {
    drucker.clear();
  }
  // Unlike the payment and shipping methods, a printer that is not found is not replaced by
  // another one; its setting becomes empty.
  for (int n : {94, 95})
    if (std::find(drucker.begin(), drucker.end(), werte[n]) == drucker.end()) werte[n].clear();
}

void einstell_modell::lade_konten() {
  konten.clear();
  try {
    // Joins each setting from 2000 to 2999 with the one exactly 1000 below it, for example 2005
    // with 1005, to form one line with two values. A number without its partner gives no line. The
    // fields are read by position because both value columns are called wert.
    auto q = data::company_query(
        "SELECT a.art, a.wert, b.wert, a.inhalt\n"
        "FROM einstellungen a, einstellungen b\n"
        "WHERE ((a.art>=2000)AND(a.art<3000))AND((b.art>=1000)AND(b.art<2000))AND((a.art-1000)=b.art)\n"
        "ORDER BY a.art");
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
      konten.push_back({q->Fields()[0].AsString(), q->Fields()[3].AsString(), q->Fields()[1].AsString(),
                        q->Fields()[2].AsString()});
  } catch (const std::exception&) {
    konten.clear();
  }
  kontenrahmen = lies_zahl(kKontenrahmen);
  verfahren = lies_zahl(kVerfahren);
}

void einstell_modell::lade_sprachen() {
  // Stays false when the query fails or finds no row. schreibe_alles relies on it, as it would
  // otherwise overwrite the stored names with the model's.
  sprachen_geladen = false;
  try {
    auto q = data::company_query("SELECT * FROM sprache ORDER BY art, unterart");
    q->Open();
    if (!q->Eof()) {
      // The five names come from T1 to T5 of the first row by art and unterart; the other rows are
      // not read.
      for (int i = 0; i < 5; ++i) sprachen[i] = q->FieldByName("T" + IntToStr(i + 1)).AsString();
      sprachen_geladen = true;
    }
  } catch (const std::exception&) {
    sprachen_geladen = false;
  }
  // An index into the five languages, so a stored 7 becomes 4 and a negative number 0.
  sprachvorgabe = std::clamp(lies_zahl(kSprachvorgabe), 0, 4);
}

// Replaces rabatt without saving it. Changes to the group shown so far are lost unless
// preisgruppe_speichern runs first, while preisgruppe still names that group.
void einstell_modell::preisgruppe_zeigen(int gruppe) {
  preisgruppe = gruppe;
  rabatt = preisgruppe_lesen(lies(kPreisgruppeBasis + gruppe));
}

void einstell_modell::preisgruppe_speichern() {
  const std::optional<std::string> text = preisgruppe_text(rabatt.prozent, rabatt.wahl, rabatt.memo);
  // When no text can be formed from the input, nothing is written and the group keeps its stored
  // value.
  if (text) C1->seteinstellung(kPreisgruppeBasis + preisgruppe, 0, *text, "");
}

void einstell_modell::kontenrahmen_einsetzen() {
  // The index comes from the store and may lie outside the list; in that case, and for a chart
  // without accounts of its own, the lines stay as they are.
  if (kontenrahmen < 0 || kontenrahmen >= static_cast<int>(kontenrahmen_liste().size())) return;
  const auto& konten_des_rahmens = kontenrahmen_liste()[kontenrahmen].konten;
  if (!konten_des_rahmens) return;
  const auto& keys = standardkonto_schluessel();
  // Keys and accounts are parallel: key i belongs to account i of the chart. The line is found by
  // account_base plus key, and a key without a line is skipped. Only the model changes; the store
  // follows at the next save.
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string nr = IntToStr(data::account_base + keys[i]);
    for (kontozeile& z : konten)
      if (z.nr == nr) {
        z.konto = IntToStr((*konten_des_rahmens)[i]);
        break;
      }
  }
}

// ---- Checking ----

namespace {

// The own bank data, as the banks check them: a SEPA file from a company
// whose IBAN, BIC or creditor identifier fails is refused by its bank.
struct bankeinstellung {
  int nummer;
  // Returns the reason the text is refused, or an empty string when it is valid.
  std::string (*fehler)(std::string_view);
};
constexpr bankeinstellung bankeinstellungen[] = {
    {14, data::iban_fault}, {13, data::bic_fault}, {19, data::iban_fault}, {18, data::bic_fault},
    {175, data::creditor_id_fault}};

}  // namespace

// Stops at the first fault and returns its page, field and message, so the order of the checks
// decides which page the user is sent to. It changes nothing. The writing code converts dates and
// numbers without checking again and depends on this having passed.
std::optional<eingabefehler> einstell_modell::pruefen() const {
  for (const bankeinstellung& b : bankeinstellungen) {
    const std::string text = wert(b.nummer);
    // Bank data may be left out; only a text that was entered has to be valid.
    if (text.empty()) continue;
    if (const std::string fehler = b.fehler(text); !fehler.empty())
      return eingabefehler{kStammdaten, beschreibung(b.nummer),
                           "Seite \"Betrieb (Stammdaten)\", \"" + beschreibung(b.nummer) + "\": \"" + text +
                               "\" ist ungültig: " + fehler + "."};
  }
  for (const datiertes_raster& r : raster) {
    int zeile = 0;
    for (const datierte_zeile& z : r.zeilen) {
      ++zeile;
      TDateTime d = 0;
      if (!ist_datum(z.ab, d))
        return eingabefehler{kRechengroessen, r.titel,
                             "Seite \"Rechengrößen\", \"" + std::string(r.titel) + "\", " + zeile_text(zeile) +
                                 ": \"" + z.ab + "\" ist kein gültiges Datum."};
      double v = 0;
      // Zero is refused only as a currency factor; a rate of 0 percent is a valid line.
      if (!TryStrToFloat(z.wert, v) || (r.nummer == kWaehrung && v == 0))
        return eingabefehler{kRechengroessen, r.titel,
                             "Seite \"Rechengrößen\", \"" + std::string(r.titel) + "\", " + zeile_text(zeile) +
                                 ": \"" + z.wert + "\" ist " +
                                 (r.nummer == kWaehrung ? "kein gültiger Faktor (nicht 0)." : "keine gültige Zahl.")};
    }
  }
  for (int n : {33, 34}) {
    int tage = 0;
    const std::string text = wert(n);
    // An empty field passes here and is stored empty.
    if (!text.empty() && !TryStrToInt(text, tage))
      return eingabefehler{kRechengroessen, beschreibung(n),
                           "Seite \"Rechengrößen\", \"" + beschreibung(n) + "\": \"" + text +
                               "\" ist keine ganze Zahl."};
  }
  int zeile = 0;
  for (const kontozeile& k : konten) {
    ++zeile;
    // Both columns of an account line may be empty, but otherwise must hold whole numbers. The
    // line number in the message counts from 1, as in the grids.
    for (const std::string* feld : {&k.konto, &k.erfolgsart}) {
      int zahl = 0;
      if (!feld->empty() && !TryStrToInt(*feld, zahl))
        return eingabefehler{kKontierung, k.kontierung,
                             "Seite \"Kontierung\", " + zeile_text(zeile) + " (" + k.kontierung + "): \"" + *feld +
                                 "\" ist keine ganze Zahl."};
    }
  }
  return std::nullopt;
}

// ---- Saving ----

void einstell_modell::schreibe_schlicht(int nummer) {
  const schlichte_einstellung* s = finde_schlicht(nummer);
  const std::string text = wert(nummer);
  std::string b = beschreibung(nummer);
  // A flag that is off can carry its own description: 172 is stored with "Bank (1) Sepa Lastschr."
  // while it is "FALSE", and with its usual one while it is "TRUE".
  if (s && s->beschreibung_aus && text != "TRUE") b = s->beschreibung_aus;
  C1->seteinstellung(nummer, 0, text, b);
}

// Rows are deleted before the new ones are written, so this belongs inside the transaction of
// speichern. A grid without lines leaves no rows, and the next loading shows vorgabezeilen again.
void einstell_modell::schreibe_raster(const datiertes_raster& r) {
  // The grid replaces the setting's rows: a removed line leaves the store,
  // a line whose date changed moves.
  TVDRTable& table = C1->EINSTELLUNGEN;
  while (table.FindKey({TVariant(r.nummer)})) table.Delete();
  for (const datierte_zeile& z : r.zeilen) {
    // StrToDate and StrToFloat throw on bad text; pruefen has already refused such lines.
    const TDateTime ab = StrToDate(z.ab);
    const double v = StrToFloat(z.wert);
    // The reverse of lade_raster: "19" percent is stored as 0.19, while a currency factor goes
    // back undivided into one text with its symbol.
    const std::string text = r.nummer == kWaehrung ? waehrung_text(z.symbol, v) : FloatToStr(v / 100);
    C1->seteinstellung(r.nummer, ab, text, beschreibung(r.nummer));
  }
}

// Stores a folder without its trailing separator and creates it if needed. If the field is empty
// or the folder cannot be created, the folder named by ersatz below the data folder takes its
// place.
void einstell_modell::schreibe_ordner(int nummer, const char* ersatz) {
  std::string ordner = ohne_trenner(wert(nummer));
  if (ordner.empty() || !ordner_anlegen(ordner)) {
    ordner = (datenordner() / ersatz).string();
    ordner_anlegen(ordner);
  }
  // The model takes over the path as stored, so that it agrees with the database after a
  // replacement.
  werte[nummer] = ordner;
  C1->seteinstellung(nummer, 0, ordner, beschreibung(nummer));
}

// Writes without checking, so pruefen must have passed, and expects the caller to hold the
// transaction. Besides the store it updates the decimals and the short-article flag in C1, which
// the program would otherwise keep using with their old values.
void einstell_modell::schreibe_alles() {
  for (int n : {7, 8, 65, 9, 24, 23, 10, 11, 12, 176, 13, 14, 171, 172, 15, 16, 17, 177, 18, 19, 173, 174, 20, 175,
                57, 109, 32})
    schreibe_schlicht(n);
  for (const datiertes_raster& r : raster) schreibe_raster(r);
  // Covers only the price group currently shown; other groups must have been saved when the user
  // left them.
  preisgruppe_speichern();
  // An amount shown and not changed keeps its stored value: converting it
  // back through the rounded display would drift it at every closing.
  std::string waehrung;
  const double faktor = C1->wf(Now(), waehrung);
  // A changed amount is entered in today's currency and divided by today's factor: with a factor
  // of 2, an entry of 10 is stored as 5. An unchanged field whose setting is still empty is stored
  // as 0.
  auto gebuehr = [&](int nummer, const std::string& text) {
    double betrag = 0;
    if (!TryStrToFloat(lies(nummer), betrag)) betrag = 0;
    if (text == formfloat(betrag, Now())) return lies(nummer).empty() ? FloatToStr(0) : lies(nummer);
    return FloatToStr(WstrToFloat(text) / faktor);
  };
  C1->seteinstellung(kGebuehr1, 0, gebuehr(kGebuehr1, gebuehr1), beschreibung(kGebuehr1));
  C1->seteinstellung(kGebuehr2, 0, gebuehr(kGebuehr2, gebuehr2), beschreibung(kGebuehr2));
  schreibe_schlicht(33);
  schreibe_schlicht(34);
  C1->seteinstellung(kVerzugszinsen, 0, verzugszinsen_text(zinsen), beschreibung(kVerzugszinsen));

  C1->seteinstellung(kNachkommastellen, 0, nachkommastellen, beschreibung(kNachkommastellen));
  int stellen = 0;
  // For the running program an empty field means 2 decimals and a text that is not a number means
  // 0.
  C1->nachkommastellen = nachkommastellen.empty() ? 2 : (TryStrToInt(nachkommastellen, stellen) ? stellen : 0);
  schreibe_schlicht(kKurzartikel);
  C1->kurzartikel = flag(kKurzartikel);
  for (int n : {39, 40, 178, 90, 91}) schreibe_schlicht(n);

  // Each line goes back to the two settings it was joined from: konto under its own number,
  // erfolgsart under the lower one. Lines without a number are skipped because StrToInt would
  // throw on them.
  for (const kontozeile& k : konten)
    if (!k.nr.empty()) C1->seteinstellung(StrToInt(k.nr), 0, k.konto, "");
  for (const kontozeile& k : konten)
    if (!k.nr.empty()) C1->seteinstellung(StrToInt(k.nr) - data::account_second_column_base, 0, k.erfolgsart, "");
  C1->seteinstellung(kKontenrahmen, 0, IntToStr(kontenrahmen), "");
  C1->seteinstellung(kVerfahren, 0, IntToStr(verfahren), "");

  // Without names loaded earlier there is nothing valid to write back, and an empty table has no
  // row to edit.
  if (sprachen_geladen && !C1->SPRACHE.IsEmpty()) {
    C1->SPRACHE.First();
    C1->SPRACHE.Edit();
    for (int i = 0; i < 5; ++i) C1->SPRACHE.FieldByName("T" + IntToStr(i + 1)).SetAsString(sprachen[i]);
    C1->SPRACHE.Post();
  }
  C1->seteinstellung(kSprachvorgabe, 0, IntToStr(sprachvorgabe), beschreibung(kSprachvorgabe));

  C1->seteinstellung(kEtiketten, 0, etiketten_text(etiketten, estart), beschreibung(kEtiketten));
  for (int n : {92, 94, 95, 96, 97, 98}) schreibe_schlicht(n);
  schreibe_ordner(43, "Exporte");
  schreibe_ordner(44, "DTAUS");
  schreibe_ordner(45, "PDFtemp");
  for (int n : {101, 168, 169, 102, 103, 104, 105, 106, 107, 108, 99, report::kMailZertifikatPruefen,
                report::kMailZertifikatsdatei, report::kMailAnmeldungOhneTls, 50, 100, 110, 111})
    schreibe_schlicht(n);
}

std::optional<eingabefehler> einstell_modell::speichern(bool& modus_geaendert) {
  modus_geaendert = false;
  // Normalizing comes first so that pruefen judges the form that will be stored. The normalized
  // text stays in the model even if a check then fails. The count test keeps numbers that were
  // never loaded from being added.
  for (const bankeinstellung& b : bankeinstellungen) {
    if (werte.count(b.nummer) != 0) werte[b.nummer] = data::normalized_bank_id(werte[b.nummer]);
  }
  if (std::optional<eingabefehler> f = pruefen()) return f;
  {
    // commit is reached only when every write went through; an exception leaves the block before
    // it and also skips the INI file and the mail update below.
    data::write_transaction transaction(C1->transaction_database());
    schreibe_alles();
    transaction.commit();
  }
  // The INI file is not part of the database transaction, so it is written only after the commit.
  // Taking the new mode over into vorgefunden keeps a second save from reporting the same change
  // again.
  if (datenbankmodus != vorgefunden) {
    TIniFile ini(ini_datei());
    ini.WriteInteger(IntToStr(C1->company_slot()), kModusSchluessel, datenbankmodus);
    vorgefunden = datenbankmodus;
    modus_geaendert = true;
  }
  // Runs after the commit, when the new mail settings are already stored; Email may not exist,
  // hence the test.
  if (Email != nullptr) Email->setSMTP();
  return std::nullopt;
}

// The full texts are the stored values of 176 and 177, with the empty first entry for no choice.
// Changing the wording of an entry makes lade_schlicht clear settings saved with the old one.
const std::array<const char*, 17>& bundeslaender() {
  static const std::array<const char*, 17> items = {
      "", "BW Baden-Württemberg", "BY Bayern", "BE Berlin", "BB Brandenburg", "HB Bremen", "HH Hamburg",
      "HE Hessen", "MV Mecklenburg-Vorpommern", "NI Niedersachsen", "NW Nordrhein-Westfalen", "RP Rheinland-Pflaz",
      "SL Saarland", "SN Sachsen", "ST Sachsen Anhalt", "SH Schleswig-Holstein", "TH Thüringen"};
  return items;
}

}  // namespace settings
