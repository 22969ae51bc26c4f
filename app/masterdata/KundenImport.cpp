#include "app/masterdata/KundenImport.h"

#include <charconv>
#include <optional>
#include <utility>

#include "app/data/BankData.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/masterdata/KundenRegeln.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Strings.h"

namespace masterdata {
namespace {

constexpr const char* customer_words[] = {"KUNDE", "61", "41"};
// Salutation letters and their codes; any other letter gives 0.
constexpr std::pair<char, int> anrede_buchstaben[] = {{'F', 1}, {'K', 2}, {'H', 3}, {'W', 4}, {'E', 5}};

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

class zeile {
 public:
  zeile(const std::vector<std::string>& felder, const verbindungen& spalten) : felder_(felder), spalten_(spalten) {}
  bool connected(ziel target) const { return spalten_.count(target) > 0; }
  // An unconnected target, or a column the record does not have, is empty.
  std::string operator[](ziel target) const {
    const auto column = spalten_.find(target);
    if (column == spalten_.end() || column->second < 1 || static_cast<size_t>(column->second) > felder_.size())
      return std::string();
    return felder_[static_cast<size_t>(column->second) - 1];
  }
  // The first connected target other than the comment whose value holds a
  // line break: its columns hold one line.
  std::optional<int> umbruch() const {
    for (const auto& connection : spalten_) {
      const int target = connection.first;
      if (target >= kontonummer && target <= bic && target != bemerkung &&
          (*this)[static_cast<ziel>(target)].find_first_of("\r\n") != std::string::npos)
        return target;
    }
    return std::nullopt;
  }

 private:
  const std::vector<std::string>& felder_;
  const verbindungen& spalten_;
};

void cancel_pending(TC1& c1) {
  for (TDataSet* table : {static_cast<TDataSet*>(&c1.KK), static_cast<TDataSet*>(&c1.KADR),
                          static_cast<TDataSet*>(&c1.KTEL), static_cast<TDataSet*>(&c1.KBK)})
    if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
}

// The party has a row in table, whose key starts with the party's number:
// a key search, where a query would be planned and copied for every line.
bool has_rows(TVDRTable& table, int nr) { return table.FindKey({TVariant(nr)}); }

}  // namespace

std::string getlandfromplz(std::string_view plz) {
  std::string land;
  for (const char c : plz) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) break;
    land += c;
  }
  return land.empty() ? " " : land;
}

int anrede_aus(std::string_view value) {
  if (const auto code = whole_number(value)) return *code;
  if (value.size() != 1) return 0;
  for (const auto& [letter, code] : anrede_buchstaben)
    if (value.front() == letter) return code;
  return 0;
}

namespace {

// An IBAN or BIC of the line as stored: normalised, or empty with a note
// why when a bank would refuse it.
template <typename Check>
std::string bankkennung(const std::string& wert, const TField& feld, Check pruefe, int nr,
                        std::vector<std::string>* hinweise) {
  if (wert.empty()) return wert;
  const std::string fehler = pruefe(wert, static_cast<size_t>(feld.Size()));
  if (fehler.empty()) return wert;
  if (hinweise != nullptr) hinweise->push_back("Konto " + std::to_string(nr) + ": " + fehler);
  return {};
}

}  // namespace

std::optional<std::string> aktualisierekonten(TC1& c1, const std::vector<std::string>& felder,
                                              const verbindungen& spalten, std::vector<std::string>* hinweise) {
  const zeile z(felder, spalten);
  const std::optional<int> nr = whole_number(Trim(z[kontonummer]));
  if (!nr) return "keine ganze Zahl als Kontonummer";
  if (const auto target = z.umbruch())
    return std::string("Zeilenumbruch in ") + import_ziele[*target - 1];
  int kind = *nr < erste_lieferantennummer ? 1 : 2;
  if (z.connected(art) && z[art] != " ") {
    const std::string word = upstr(z[art]);
    kind = 2;
    for (const char* customer : customer_words)
      if (word == customer) kind = 1;
  }
  const std::string n1 = z.connected(name1) ? z[name1] : "NEU";
  const std::string n2 = z[name2];
  std::string mc = upstr(z[matchcode]);
  if (mc.empty()) mc = upstr(n1 + "  " + n2);

  data::write_transaction transaction(c1.transaction_database());
  try {
    TVDRTable& kk = c1.KK;
    if (kk.FindKey({TVariant(*nr)})) {
      kk.Edit();
    } else {
      kk.Append();
      for (const char* zero : {"FiBu", "Zinsen", "Konditionen", "Mahnkondition", "Mahnkarenz", "Mahnabstand",
                               "Umsaetze", "Saldo", "Abzugsverfahren"})
        kk.FieldByName(zero).SetAsInteger(0);
      kk.FieldByName("Preisstufe").SetAsInteger(1);
      kk.FieldByName("Steuerausweis").SetAsBoolean(true);
      kk.FieldByName("P24_Ausweis").SetAsBoolean(false);
    }
    kk.FieldByName("Nr").SetAsInteger(*nr);
    kk.FieldByName("Art").SetAsInteger(kind);
    kk.FieldByName("Anrede").SetAsInteger(z.connected(anrede) ? anrede_aus(z[anrede]) : 0);
    kk.FieldByName("Name1").SetAsString(n1);
    kk.FieldByName("Name2").SetAsString(n2);
    kk.FieldByName("Matchcode").SetAsString(mc);
    kk.FieldByName("Email").SetAsString(z[email]);
    kk.FieldByName("Frei2").SetAsString(z[bemerkung]);
    kk.FieldByName("Frei1").SetAsString(z[schluessel]);
    kk.FieldByName("UStIdNr").SetAsString(z[ustidnr]);
    kk.Post();

    const std::string s = z[strasse], p = z[plz], o = z[ort];
    if (!s.empty() || !p.empty() || !o.empty()) {
      TVDRTable& adr = c1.KADR;
      if (adr.FindKey({TVariant(*nr), TVariant(0)})) {
        adr.Edit();
      } else {
        adr.Append();
        adr.FieldByName("Nr").SetAsInteger(*nr);
        adr.FieldByName("Art").SetAsInteger(0);
      }
      adr.FieldByName("Strasse").SetAsString(s);
      adr.FieldByName("Ort").SetAsString(o);
      adr.FieldByName("IntPlz").SetAsString(p);
      adr.FieldByName("Land").SetAsString(getlandfromplz(p));
      adr.Post();
    }

    if (!has_rows(c1.KTEL, *nr)) {
      for (auto [target, label] : {std::pair{telefon, "Telefon"}, std::pair{fax, "Telefax"}}) {
        const std::string number = z[target];
        if (number.empty()) continue;
        c1.KTEL.Append();
        c1.KTEL.FieldByName("KTONR").SetAsInteger(*nr);
        c1.KTEL.FieldByName("TELBEZ").SetAsString(label);
        c1.KTEL.FieldByName("TELEFON").SetAsString(number);
        c1.KTEL.Post();
      }
    }

    const std::string bank_code = z[blz];
    const std::string account_iban = bankkennung(data::normalized_bank_id(z[iban]), c1.KBK.FieldByName("IBAN"),
                                                 iban_entry_fault, *nr, hinweise);
    const std::string account_bic = bankkennung(data::normalized_bank_id(z[bic]), c1.KBK.FieldByName("Bic"),
                                                [](std::string_view b, size_t) { return bic_entry_fault(b); }, *nr,
                                                hinweise);
    if (!has_rows(c1.KBK, *nr) && (!bank_code.empty() || !account_iban.empty())) {
      TVDRTable& bank = c1.KBK;
      bank.Append();
      bank.FieldByName("Ktonr").SetAsInteger(*nr);
      bank.FieldByName("Blz").SetAsString(bank_code);
      bank.FieldByName("Konto").SetAsString(z[bankkonto]);
      bank.FieldByName("EEliegtvor").SetAsBoolean(false);
      bank.FieldByName("IBAN").SetAsString(account_iban);
      bank.FieldByName("Bic").SetAsString(account_bic);
      bank.Post();
    }
    transaction.commit();
  } catch (...) {
    cancel_pending(c1);
    throw;
  }
  return std::nullopt;
}

long kunden_einlesen(TC1& c1, trennleser& reader, const verbindungen& spalten, bool kopf,
                     abgelehnte_zeilen& abgelehnt, std::vector<std::string>* hinweise,
                     const std::function<void()>& nach_stapel) {
  long eingelesen = 0;
  bool weiter = true;
  while (weiter) {
    // The batch's records, kept so that a write failing midway can be
    // followed by the records before it alone: a run that stops keeps
    // every record before the failing one and nothing of that one.
    std::vector<std::vector<std::string>> stapel;
    size_t bytes = 0;
    auto schreibe_vor = [&](size_t bis) {
      data::write_transaction davor(c1.transaction_database());
      for (size_t i = 0; i < bis; ++i) aktualisierekonten(c1, stapel[i], spalten);
      davor.commit();
    };
    try {
      // The record's own transaction inside is left to this one.
      data::write_transaction transaktion(c1.transaction_database());
      datensatz satz;
      while (stapel.size() < saetze_je_transaktion && bytes < bytes_je_transaktion) {
        if (!reader.naechster(satz, abgelehnt)) {
          weiter = false;
          break;
        }
        if (std::exchange(kopf, false) && satz.zeile == 1) continue;
        if (const auto grund = aktualisierekonten(c1, satz.felder, spalten, hinweise)) {
          abgelehnt.hinzu(satz.zeile, *grund);
          continue;
        }
        for (const std::string& feld : satz.felder) bytes += feld.size();
        stapel.push_back(std::move(satz.felder));
      }
      transaktion.commit();
    } catch (...) {
      // The failing record is the one not yet kept.
      schreibe_vor(stapel.size());
      throw;
    }
    eingelesen += static_cast<long>(stapel.size());
    if (nach_stapel) nach_stapel();
  }
  return eingelesen;
}

std::string bankdaten_hinweis(const std::vector<std::string>& hinweise) {
  std::string text = "Diese Bankdaten wurden nicht übernommen:";
  for (size_t i = 0; i < hinweise.size() && i < shown_notes; ++i) text += "\r\n" + hinweise[i];
  if (hinweise.size() > shown_notes) text += "\r\nund " + std::to_string(hinweise.size() - shown_notes) + " weitere.";
  return text;
}

}  // namespace masterdata
