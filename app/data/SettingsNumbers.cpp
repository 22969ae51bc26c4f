/*
 * Holds three constant tables and the lookups over them: the numbered settings, the account
 * positions and the print defaults of a new company. Callers either walk a whole table through a
 * span or ask for one setting by its number, and home_of_setting builds on that same search to
 * tell where a number is kept. The tables are fixed at compile time and nothing here changes them,
 * so calls need no set-up and no order. Apart from them, currency_of splits the text of a currency
 * row into name and factor.
 */
#include "app/data/SettingsNumbers.h"

#include <array>

#include "platform/rtl/Format.h"

namespace data {
namespace {

// Sorted by number but with gaps (47, 48, 53, 59, 70 to 89, 112 to 167, 170 and 179), so a row's
// index is not its number less one: 49 stands at index 46. The array size must grow with each
// added row; a size left too large would add blank rows with number 0. The two descriptions often
// differ, as for 30, so swapping them changes the text that gets written. A row with a default
// value also has a creation description, but not the other way round: 38, 42 and 51 have the
// description alone.
constexpr std::array<setting_number, 100> numbers{{
    {1, setting_home::company, "Name (1)", "Name1", ""},
    {2, setting_home::company, "Name (2)", "Name2", ""},
    {3, setting_home::company, "Straße", "Straße", ""},
    {4, setting_home::company, "Postleitzahl", "PLZ", ""},
    {5, setting_home::company, "Ort", "Ort", ""},
    {6, setting_home::company, "Absenderzeile", "Absenderzeile", ""},
    {7, setting_home::company, "Telefon", "Telefon", ""},
    {8, setting_home::company, "Fax", "Fax", ""},
    {9, setting_home::company, "EMail", "EMail", ""},
    {10, setting_home::company, "Bankkonto-Nr (1)", "BankkontoNr1", ""},
    {11, setting_home::company, "Bankleitzahl (1)", "BLZ1", ""},
    {12, setting_home::company, "Bank(1) Name", "BankName1", ""},
    {13, setting_home::company, "BIC (1)", "BIC1", ""},
    {14, setting_home::company, "IBAN (1)", "IBAN1", ""},
    {15, setting_home::company, "Bankkonto-Nr (2)", "BankkontoNr2", ""},
    {16, setting_home::company, "Bankleitzahl (2)", "BLZ2", ""},
    {17, setting_home::company, "Bank(2) Name", "BankName2", ""},
    {18, setting_home::company, "BIC (2)", "BIC2", ""},
    {19, setting_home::company, "IBAN (2)", "IBAN2", ""},
    {20, setting_home::company, "Bankverb. (2) im Schriftverkehr", "2. Bankverbindung auf Briefkopf", "TRUE"},
    {21, setting_home::company, "Briefkopf und seine Maße", "Briefkopfgrafik+Maße", "L0T0W19H4A13B10Z7"},
    {22, setting_home::company, "Stempel und seine Maße", "Stempel+Maße", "W7H4"},
    {23, setting_home::company, "USt-Id-Nr.", "UStIdNr", ""},
    {24, setting_home::company, "Steuer-ID-Nr.", "StIdNr", ""},
    {25, setting_home::company, "Steuernummer", "Steuernummer", ""},
    {26, setting_home::company, "Kreditkarte1", "Kreditkarte1", ""},
    {27, setting_home::company, "Kreditkarte2", "Kreditkarte2", ""},
    {28, setting_home::company, "ILN", "ILN", ""},
    {29, setting_home::company, "Steuerstatus", "Steuer", "1"},
    {30, setting_home::company, "Gebühr 1.Mahnung", "Mahngebühr 1.M", "7,8353"},
    {31, setting_home::company, "Gebühr 2.Mahnung", "Mahngebühr 2.M", "13,7118"},
    {32, setting_home::company, "EIGENERNAME", "EIGENERNAME", ""},
    {33, setting_home::company, "Tage bis zur Zahlungserinnerung", "Mahnkarenz in Tagen", "21"},
    {34, setting_home::company, "Tage zwischen den Mahnstufen", "Mahnabstand in Tagen", "14"},
    {35, setting_home::company, "Verzugszinssatz", "Verzugszinssatz", "0"},
    {36, setting_home::company, "Verfahren", "Verfahren", "0"},
    {37, setting_home::company, "Kontenrahmen", "Kontenrahmen", "0"},
    {38, setting_home::company, "Installationsdatum", "Installationsdatum", nullptr},
    {39, setting_home::company, "Trennzeichen Varianten vorn", "Trenner vorn", ""},
    {40, setting_home::company, "Trennzeichen Varianten hinten", "Trenner hinten", ""},
    {41, setting_home::company, "Fußzeile", "Forminfo", ""},
    {42, setting_home::company, "Systemwaehrung", "Systemwaehrung [Name|Faktor]", nullptr},
    {43, setting_home::workstation, "Exporte Verzeichnis", "Pfad für Buchungen QM17v1", ""},
    {44, setting_home::workstation, "DTAUS Verzeichnis", "Pfad für Zahlungsverkehrsdateien", ""},
    {45, setting_home::workstation, "PDF Verzeichnis", nullptr, nullptr},
    {46, setting_home::workstation, "Diskette Verzeichnis", nullptr, nullptr},
    {49, setting_home::company, "Basiszinssatz", nullptr, nullptr},
    {50, setting_home::company, "Onlinelieferungen buchen", nullptr, nullptr},
    {51, setting_home::company, "USt-Satz allgem.", "Umsatzsteuersatz", nullptr},
    {52, setting_home::company, "USt-Satz ermäßigt", "erm. Umsatzsteuersatz", nullptr},
    {54, setting_home::company, "§24 Forstwirtsch. Erzeugnisse", "Forstwirtschaft §24", nullptr},
    {55, setting_home::company, "§24 Landwirtsch. Erzeugnisse", "Landwirtschaft §24", nullptr},
    {56, setting_home::company, "§24 Übrige Erzeugnisse", "Sonstiges §24", nullptr},
    {57, setting_home::company, "Erbringt das Unternehmen Bauleistungen gem. §13b 2,4", nullptr, nullptr},
    {58, setting_home::company, "Sprache Vorgabe", nullptr, nullptr},
    {60, setting_home::company, "Nachkommastellen bei Einzelpreisen", "Nachkommastellen für Einzelpreise", "2"},
    {61, setting_home::company, "Kurzartikel (Boolean)", "Kurzartikel (TRUE/FALSE)", "FALSE"},
    {62, setting_home::company, "HR Ort", nullptr, nullptr},
    {63, setting_home::company, "HR Abt./Nr.", nullptr, nullptr},
    {64, setting_home::company, "Gesetzliche Vertreter", nullptr, nullptr},
    {65, setting_home::company, "Mobiltelefon", nullptr, nullptr},
    {66, setting_home::company, "Rabattaktion", "Rabattaktion", "0|0"},
    {67, setting_home::company, "Händlerrabatt", "Händlerrabatt", "0|0"},
    {68, setting_home::company, "Großhändlerrabatt", "Großhändlerrabatt", "0|0"},
    {69, setting_home::company, "Kollegenrabatt", "Kollegenrabatt", "0|0"},
    {90, setting_home::company, "Vorgabe Zahlungsweise", nullptr, nullptr},
    {91, setting_home::company, "Vorgabe Versandart", nullptr, nullptr},
    {92, setting_home::company, "Druckerauswahldialog vor dem Drucken", "Druckerdialog vor dem Druck", "TRUE"},
    // A sheet of 3 × 8 labels of 70 × 36 mm, the text 3 mm below and 5 mm
    // right of each label's corner. The value long given here swapped the
    // label's size and the text's offsets (labels 3 × 5 mm, the text 70 mm
    // down), so every label of a new company was printed over the others.
    {93, setting_home::workstation, "Etikettendruck", "Etikettendruckeinstellungen", "A3B8C45D0E700F360G30H50I1J"},
    {94, setting_home::workstation, "Drucker für Schriftverkehr", "Drucker für Schriftverkehr", ""},
    {95, setting_home::workstation, "Etikettendrucker", "Etikettendrucker", ""},
    {96, setting_home::company, "PDF Autolaunch", nullptr, nullptr},
    {97, setting_home::company, "PDF Auflösung", nullptr, nullptr},
    {98, setting_home::company, "Bei PDF-Versand Kopie an Drucker", nullptr, nullptr},
    {99, setting_home::company, "Testmodus für EMail", nullptr, nullptr},
    {100, setting_home::company, "Lieferung und Rechnung (0=Rechnung und Lieferschein, 1= nur Rechnung)", nullptr, nullptr},
    {101, setting_home::company, "SMTP Server", nullptr, nullptr},
    {102, setting_home::company, "EMail Anmeldename", nullptr, nullptr},
    {103, setting_home::company, "Passwort", nullptr, nullptr},
    {104, setting_home::company, "Absenderadresse", nullptr, nullptr},
    {105, setting_home::company, "Absendername", nullptr, nullptr},
    {106, setting_home::company, "ReplyTo-Adresse", nullptr, nullptr},
    {107, setting_home::company, "ReplyTo-Name", nullptr, nullptr},
    {108, setting_home::company, "BCC an Absender", nullptr, nullptr},
    {109, setting_home::company, "Website", nullptr, nullptr},
    {110, setting_home::company, "PDF signieren", nullptr, nullptr},
    {111, setting_home::workstation, "Anwendung zum Signieren der PDF", nullptr, nullptr},
    {168, setting_home::company, "SMTP Port", nullptr, nullptr},
    {169, setting_home::company, "SMTP SSL/TLS", nullptr, nullptr},
    {171, setting_home::company, "Kto.-Inh. Bank(1)", nullptr, nullptr},
    {172, setting_home::company, "Bank (1) SEPA Lastschr.", nullptr, nullptr},
    {173, setting_home::company, "Kto.-Inh. Bank(2)", nullptr, nullptr},
    {174, setting_home::company, "Bank (2) SEPA Lastschr.", nullptr, nullptr},
    {175, setting_home::company, "Gläubiger Id", nullptr, nullptr},
    {176, setting_home::company, "Bank(1) BuLa", nullptr, nullptr},
    {177, setting_home::company, "Bank(2) BuLa", nullptr, nullptr},
    {178, setting_home::company, "Bevorz. Lastschr.", nullptr, nullptr},
    {180, setting_home::company, "SMTP Zertifikat prüfen", "SMTP Zertifikat prüfen", "TRUE"},
    {181, setting_home::company, "SMTP Zertifikatsdatei", "SMTP Zertifikatsdatei", ""},
    {182, setting_home::company, "SMTP Anmeldung ohne TLS", "SMTP Anmeldung ohne TLS", "FALSE"},
}};

// The number here is a position, not a setting number: 21 belongs to settings 2021 and 1021. The
// highest, 150, gives 2150 and 1150, so the two ranges stay apart from each other and from the
// catalogue above, which ends at 182; a position of 1000 or more would break that. The last digit
// has no fixed meaning across groups: sales groups split the EU into tax-free and taxable and so
// have four rows, purchase groups have three. Thus 13 is abroad, while 23 is still EU.
constexpr std::array<account_position, 45> positions{{
    {1, "Bilanzkonto Vorräte"},
    {2, "Bestandsveränderungen Vorräte"},
    {11, "Einkauf Inland"},
    {12, "Einkauf EU"},
    {13, "Einkauf Ausland"},
    {21, "Verkauf Inland"},
    {22, "Verkauf EU stfrei"},
    {23, "Verkauf EU stpfl"},
    {24, "Verkauf Ausland"},
    {31, "Versand Inland"},
    {32, "Versand EU stfrei"},
    {33, "Versand EU stpfl"},
    {34, "Versand Ausland"},
    {41, "Verpackung Inland"},
    {42, "Verpackung EU stfrei"},
    {43, "Verpackung EU stpfl"},
    {44, "Verpackung Ausland"},
    {51, "Mahngebühr Inland"},
    {52, "Mahngebühr EU stfrei"},
    {53, "Mahngebühr EU stpfl"},
    {54, "Mahngebühr Ausland"},
    {61, "Einkaufsnebenkosten Inland"},
    {62, "Einkaufsnebenkosten EU"},
    {63, "Einkaufsnebenkosten Ausland"},
    {71, "Skontoaufwand Inland"},
    {72, "Skontoaufwand EU stfrei"},
    {73, "Skontoaufwand EU stpfl"},
    {74, "Skontoaufwand Ausland"},
    {81, "Skontoertrag Inland"},
    {82, "Skontoertrag EU"},
    {83, "Skontoertrag Ausland"},
    {100, "Kasse"},
    {101, "Zinsen"},
    {102, "Kursdifferenzen (Ertrag)"},
    {103, "Kursdifferenzen (Aufwand)"},
    {104, "Bankspesen"},
    {110, "1. Bank"},
    {111, "Schecks (1.Bank)"},
    {112, "Lastschriften (1.Bank)"},
    {120, "2. Bank"},
    {121, "Schecks (2.Bank)"},
    {122, "Lastschriften (2.Bank)"},
    {130, "Forderungen"},
    {140, "Verbindlichkeiten"},
    {150, "Verrechnung"},
}};

// Column masks (bits of the document forms' options): position number 1,
// article number 2, quantity 4, designation 16; the offer's net unit price
// 256, line total 512, total 2048 and 4096 "Angebot" (else a cost
// estimate); the order confirmation's prices 2048 and VAT statement 8192;
// the invoices' payment note 256; the purchase order's quantity 8,
// designation 32, supplier's order number 4 and prices 2048. Invoices and
// credit notes always print their prices and total. Letterhead mode 3
// ("Standardbriefkopf"), one copy, no text blocks and no offset.
constexpr std::array<print_default, 15> print_defaults{{
    {70, "Ö0S0A0P6935F3K1O0E"},
    {71, "Ö0S0A0P10263F3K1O0E"},
    {72, "Ö0S0A0P23F3K1O0E"},
    {73, "Ö0S0A0P279F3K1O0E"},
    {74, "Ö0S0A0P279F3K1O0E"},
    {76, "Ö0S0A0P2095F3K1O0E"},
    {77, "Ö0S0A0P0F3K1O0E"},
    {78, "Ö0S0A0P0F3K1O0E"},
    {79, "Ö0S0A0P23F3K1O0E"},
    {81, "Ö0S0A0P0F3K1O0E"},
    {82, "Ö0S0A0P0F3K1O0E"},
    {83, "Ö0S0A0P0F3K1O0E"},
    {84, "Ö0S0A0P0F3K1O0E"},
    {85, "Ö0S0A0P0F3K1O0E"},
    {87, "Ö0S0A0P0F3K1O0E"},
}};

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run and copies
// nothing. Rows come in ascending number order.
std::span<const setting_number> setting_numbers() { return numbers; }

// Kinds 75, 80 and 86 have no row, so take the kind from the entry and not from its index: kind 76
// is at index 5, not 6.
std::span<const print_default> new_company_print_defaults() { return print_defaults; }

// The pointer leads into the static table: the caller must not delete it and may keep it as long
// as it likes.
const setting_number* find_setting_number(int number) {
  // A plain scan, because the gaps in the numbering rule out indexing. The first match wins, so a
  // second row with the same number would never be found; numbers must stay unique.
  for (const setting_number& entry : numbers)
    if (entry.number == number) return &entry;
  // Reached for the print defaults and the account numbers too, which have tables of their own:
  // neither 70 nor 2021 is found here.
  return nullptr;
}

// Gives an answer for every number, known or not, so it cannot be used to test whether a setting
// exists; find_setting_number does that.
setting_home home_of_setting(int number) {
  const setting_number* entry = find_setting_number(number);
  // Numbers without a row count as company settings. The print defaults and accounts rely on this:
  // 70 and 2021 both give company, while 43 has a row and gives workstation.
  return entry ? entry->home : setting_home::company;
}

// Yields bare positions; the caller adds account_base or account_second_column_base to get the
// number of a setting.
std::span<const account_position> account_positions() { return positions; }

// The name is set in every case, even when the factor falls back to the fixed rate. As it is
// overwritten before the factor is read, value must not be a view into the same string. "X|2"
// gives the name "X" and 2; "X" alone gives "X" and 0.5112918811962185.
double currency_of(std::string_view value, std::string& name) {
  // Only the first bar separates: in "X|2|3" the factor text is "2|3".
  const size_t bar = value.find('|');
  // Without a bar, the length passed is npos, and substr then takes the whole text as the name.
  name = std::string(value.substr(0, bar));
  double factor = 0;
  // The test for a missing bar has to come first: npos + 1 wraps to 0, and the whole text, name
  // included, would be parsed as the factor. A bar at the very end is no range error, as substr
  // may start at the end and yields an empty text.
  if (bar == std::string_view::npos || !TryStrToFloat(std::string(value.substr(bar + 1)), factor)) return euro_per_dm;
  // Whatever number was parsed is returned unchecked, zero and negative ones included, so a caller
  // that divides by the factor must test it first.
  return factor;
}

}  // namespace data
