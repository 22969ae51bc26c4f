#include "app/masterdata/KundenImport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/BankData.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "app/masterdata/KundenRegeln.h"
#include "app/masterdata/Zeichenverlust.h"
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

// The file column of each target, resolved once per run instead of a map
// search for every value of every line.
class spaltenplan {
 public:
  explicit spaltenplan(const verbindungen& spalten) {
    for (const auto& [target, column] : spalten)
      if (target >= kontonummer && target <= bic) {
        connected_[static_cast<size_t>(target)] = true;
        column_[static_cast<size_t>(target)] = column;
      }
  }
  bool connected(ziel target) const { return connected_[target]; }
  int column(ziel target) const { return column_[target]; }

 private:
  std::array<bool, bic + 1> connected_{};
  std::array<int, bic + 1> column_{};
};

class zeile {
 public:
  zeile(const std::vector<std::string>& felder, const spaltenplan& plan) : felder_(felder), plan_(plan) {}
  bool connected(ziel target) const { return plan_.connected(target); }
  // An unconnected target, or a column the record does not have, is empty.
  const std::string& operator[](ziel target) const {
    static const std::string empty;
    const int column = plan_.column(target);
    if (column < 1 || static_cast<size_t>(column) > felder_.size()) return empty;
    return felder_[static_cast<size_t>(column) - 1];
  }
  // The first connected target other than the comment whose value holds a
  // line break: its columns hold one line.
  std::optional<int> umbruch() const {
    for (int target = kontonummer; target <= bic; ++target) {
      const auto t = static_cast<ziel>(target);
      if (t != bemerkung && connected(t) && (*this)[t].find_first_of("\r\n") != std::string::npos) return target;
    }
    return std::nullopt;
  }

 private:
  const std::vector<std::string>& felder_;
  const spaltenplan& plan_;
};

// The fields a record writes, looked up by name once per batch instead of
// for every line; a batch keeps its tables open.
struct kundenfelder {
  explicit kundenfelder(TC1& c1);
  TField *kk_nr, *kk_art, *kk_anrede, *kk_name1, *kk_name2, *kk_matchcode, *kk_email, *kk_frei2, *kk_frei1,
      *kk_ustidnr, *kk_preisstufe, *kk_steuerausweis, *kk_p24_ausweis;
  std::vector<TField*> kk_nullen;
  TField *adr_nr, *adr_art, *adr_strasse, *adr_ort, *adr_plz, *adr_land;
  TField *tel_nr, *tel_bez, *tel_nummer;
  TField *bank_nr, *bank_blz, *bank_konto, *bank_ee, *bank_iban, *bank_bic;
};

kundenfelder::kundenfelder(TC1& c1)
    : kk_nr(&c1.KK.FieldByName("Nr")),
      kk_art(&c1.KK.FieldByName("Art")),
      kk_anrede(&c1.KK.FieldByName("Anrede")),
      kk_name1(&c1.KK.FieldByName("Name1")),
      kk_name2(&c1.KK.FieldByName("Name2")),
      kk_matchcode(&c1.KK.FieldByName("Matchcode")),
      kk_email(&c1.KK.FieldByName("Email")),
      kk_frei2(&c1.KK.FieldByName("Frei2")),
      kk_frei1(&c1.KK.FieldByName("Frei1")),
      kk_ustidnr(&c1.KK.FieldByName("UStIdNr")),
      kk_preisstufe(&c1.KK.FieldByName("Preisstufe")),
      kk_steuerausweis(&c1.KK.FieldByName("Steuerausweis")),
      kk_p24_ausweis(&c1.KK.FieldByName("P24_Ausweis")),
      adr_nr(&c1.KADR.FieldByName("Nr")),
      adr_art(&c1.KADR.FieldByName("Art")),
      adr_strasse(&c1.KADR.FieldByName("Strasse")),
      adr_ort(&c1.KADR.FieldByName("Ort")),
      adr_plz(&c1.KADR.FieldByName("IntPlz")),
      adr_land(&c1.KADR.FieldByName("Land")),
      tel_nr(&c1.KTEL.FieldByName("KTONR")),
      tel_bez(&c1.KTEL.FieldByName("TELBEZ")),
      tel_nummer(&c1.KTEL.FieldByName("TELEFON")),
      bank_nr(&c1.KBK.FieldByName("Ktonr")),
      bank_blz(&c1.KBK.FieldByName("Blz")),
      bank_konto(&c1.KBK.FieldByName("Konto")),
      bank_ee(&c1.KBK.FieldByName("EEliegtvor")),
      bank_iban(&c1.KBK.FieldByName("IBAN")),
      bank_bic(&c1.KBK.FieldByName("Bic")) {
  for (const char* zero : {"FiBu", "Zinsen", "Konditionen", "Mahnkondition", "Mahnkarenz", "Mahnabstand",
                           "Umsaetze", "Saldo", "Abzugsverfahren"})
    kk_nullen.push_back(&c1.KK.FieldByName(zero));
}

// The largest party number any of the four tables holds a row of, read in
// the batch's transaction and raised by every record the batch writes: a
// number above it has no row yet, and its four key searches (each one a
// walk down an index for a file sorted by number) are left out.
class neue_nummern {
 public:
  explicit neue_nummern(TC1& c1)
      : hoechste_(std::max({letzte(c1.KK, "Nr"), letzte(c1.KADR, "Nr"), letzte(c1.KTEL, "KTONR"),
                            letzte(c1.KBK, "Ktonr")})) {}
  bool neu(int nr) const { return nr > hoechste_; }
  void geschrieben(int nr) { hoechste_ = std::max(hoechste_, nr); }

 private:
  static int letzte(TVDRTable& table, const char* key) {
    table.Last();
    return table.IsEmpty() ? std::numeric_limits<int>::min() : table.FieldByName(key).AsInteger();
  }
  int hoechste_;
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

// The record's account number; nothing when its column holds no whole number.
std::optional<int> kontonummer_von(const zeile& z) { return whole_number(Trim(z[kontonummer])); }

// The line each account number of a run was written from. A run of a
// million records keeps a million of them, so they sit in open-addressed
// arrays of 8-byte slots instead of a node per number: about a quarter of
// the memory. The numbers are spread over many small arrays, each grown on
// its own: one large array grown by doubling held its old and its new copy
// at once, a third of the import's peak.
class erste_zeilen {
 public:
  // The line nr was written from; 0 when it was not.
  uint32_t von(int nr) const {
    const uint64_t h = streuwert(nr);
    return teile_[teil(h)].von(nr, h);
  }

  // Lines past the slot's range, in a file of more than four billion
  // lines, are kept as its largest value.
  void merke(int nr, long zeile) {
    const uint64_t h = streuwert(nr);
    teile_[teil(h)].merke(nr, static_cast<uint32_t>(std::clamp<long>(zeile, 1, std::numeric_limits<uint32_t>::max())),
                          h);
  }

 private:
  static constexpr int teil_bits = 8;

  // Fibonacci hashing spreads runs of neighbouring numbers: its top bits
  // choose the array, the bits below them the slot.
  static uint64_t streuwert(int nr) { return static_cast<uint32_t>(nr) * 0x9E3779B97F4A7C15ull; }
  static size_t teil(uint64_t h) { return static_cast<size_t>(h >> (64 - teil_bits)); }

  class tabelle {
   public:
    uint32_t von(int nr, uint64_t h) const {
      if (plaetze_.empty()) return 0;
      for (size_t i = platz(h);; i = (i + 1) & (plaetze_.size() - 1)) {
        if (plaetze_[i].zeile == 0) return 0;
        if (plaetze_[i].nr == nr) return plaetze_[i].zeile;
      }
    }

    void merke(int nr, uint32_t zeile, uint64_t h) {
      if ((belegt_ + 1) * 4 > plaetze_.size() * 3) wachse();
      setze({nr, zeile}, h);
      ++belegt_;
    }

   private:
    struct eintrag {
      int nr = 0;
      uint32_t zeile = 0;  // 0: an empty slot
    };

    size_t platz(uint64_t h) const { return static_cast<size_t>(h >> 24) & (plaetze_.size() - 1); }

    void setze(const eintrag& e, uint64_t h) {
      size_t i = platz(h);
      while (plaetze_[i].zeile != 0) i = (i + 1) & (plaetze_.size() - 1);
      plaetze_[i] = e;
    }

    void wachse() {
      std::vector<eintrag> alt(plaetze_.empty() ? 64 : plaetze_.size() * 2);
      alt.swap(plaetze_);
      for (const eintrag& e : alt)
        if (e.zeile != 0) setze(e, streuwert(e.nr));
    }

    std::vector<eintrag> plaetze_;  // a power of two, at most three quarters used
    size_t belegt_ = 0;
  };

  std::array<tabelle, size_t{1} << teil_bits> teile_;
};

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

namespace {

// aktualisierekonten with the run's columns and fields resolved; with
// nummern, the key searches of a number above every stored one are left out.
// verlust: the note on the characters the record's texts lost.
std::optional<std::string> schreibe_konto(TC1& c1, const std::vector<std::string>& felder,
                                          const spaltenplan& plan, const kundenfelder& f, neue_nummern* nummern,
                                          std::vector<std::string>* hinweise, std::string* verlust = nullptr) {
  const zeile z(felder, plan);
  const std::optional<int> nr = kontonummer_von(z);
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
  const std::string& n2 = z[name2];
  std::string mc = upstr(z[matchcode]);
  if (mc.empty()) mc = upstr(n1 + "  " + n2);
  const bool neu = nummern != nullptr && nummern->neu(*nr);
  geschriebene_texte texte;

  data::write_transaction transaction(c1.transaction_database());
  try {
    TVDRTable& kk = c1.KK;
    if (!neu && kk.FindKey({TVariant(*nr)})) {
      kk.Edit();
    } else {
      kk.Append();
      for (TField* zero : f.kk_nullen) zero->SetAsInteger(0);
      f.kk_preisstufe->SetAsInteger(1);
      f.kk_steuerausweis->SetAsBoolean(true);
      f.kk_p24_ausweis->SetAsBoolean(false);
    }
    f.kk_nr->SetAsInteger(*nr);
    f.kk_art->SetAsInteger(kind);
    f.kk_anrede->SetAsInteger(z.connected(anrede) ? anrede_aus(z[anrede]) : 0);
    texte.setze(*f.kk_name1, n1);
    texte.setze(*f.kk_name2, n2);
    texte.setze(*f.kk_matchcode, mc);
    texte.setze(*f.kk_email, z[email]);
    texte.setze(*f.kk_frei2, z[bemerkung]);
    texte.setze(*f.kk_frei1, z[schluessel]);
    texte.setze(*f.kk_ustidnr, z[ustidnr]);
    kk.Post();

    const std::string &s = z[strasse], &p = z[plz], &o = z[ort];
    if (!s.empty() || !p.empty() || !o.empty()) {
      TVDRTable& adr = c1.KADR;
      if (!neu && adr.FindKey({TVariant(*nr), TVariant(0)})) {
        adr.Edit();
      } else {
        adr.Append();
        f.adr_nr->SetAsInteger(*nr);
        f.adr_art->SetAsInteger(0);
      }
      texte.setze(*f.adr_strasse, s);
      texte.setze(*f.adr_ort, o);
      texte.setze(*f.adr_plz, p);
      texte.setze(*f.adr_land, getlandfromplz(p));
      adr.Post();
    }

    if (neu || !has_rows(c1.KTEL, *nr)) {
      for (auto [target, label] : {std::pair{telefon, "Telefon"}, std::pair{fax, "Telefax"}}) {
        const std::string& number = z[target];
        if (number.empty()) continue;
        c1.KTEL.Append();
        f.tel_nr->SetAsInteger(*nr);
        f.tel_bez->SetAsString(label);
        texte.setze(*f.tel_nummer, number);
        c1.KTEL.Post();
      }
    }

    const std::string& bank_code = z[blz];
    const std::string account_iban =
        bankkennung(data::normalized_bank_id(z[iban]), *f.bank_iban, data::iban_entry_fault, *nr, hinweise);
    const std::string account_bic =
        bankkennung(data::normalized_bank_id(z[bic]), *f.bank_bic,
                    [](std::string_view b, size_t) { return data::bic_entry_fault(b); }, *nr, hinweise);
    if ((neu || !has_rows(c1.KBK, *nr)) && (!bank_code.empty() || !account_iban.empty())) {
      TVDRTable& bank = c1.KBK;
      bank.Append();
      f.bank_nr->SetAsInteger(*nr);
      texte.setze(*f.bank_blz, bank_code);
      texte.setze(*f.bank_konto, z[bankkonto]);
      f.bank_ee->SetAsBoolean(false);
      f.bank_iban->SetAsString(account_iban);
      f.bank_bic->SetAsString(account_bic);
      bank.Post();
    }
    transaction.commit();
  } catch (...) {
    cancel_pending(c1);
    throw;
  }
  if (nummern != nullptr) nummern->geschrieben(*nr);
  if (verlust != nullptr) *verlust = texte.verlust();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> aktualisierekonten(TC1& c1, const std::vector<std::string>& felder,
                                              const verbindungen& spalten, std::vector<std::string>* hinweise) {
  return schreibe_konto(c1, felder, spaltenplan(spalten), kundenfelder(c1), nullptr, hinweise);
}

long kunden_einlesen(TC1& c1, trennleser& reader, const verbindungen& spalten, bool kopf,
                     abgelehnte_zeilen& abgelehnt, std::vector<std::string>* hinweise, zeichenverluste* verluste,
                     const std::function<void()>& nach_stapel) {
  const spaltenplan plan(spalten);
  erste_zeilen erste_zeile;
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
      const kundenfelder felder(c1);
      neue_nummern nummern(c1);
      datensatz satz;
      while (stapel.size() < saetze_je_transaktion && bytes < bytes_je_transaktion) {
        if (!reader.naechster(satz, abgelehnt)) {
          weiter = false;
          break;
        }
        if (std::exchange(kopf, false) && satz.zeile == 1) continue;
        // A second record of a number would merge into the first one's
        // party (its name over the first's, the first's phones and bank
        // kept): it is refused, and the party stays as its first record.
        const std::optional<int> nr = kontonummer_von(zeile(satz.felder, plan));
        if (const uint32_t vorher = nr ? erste_zeile.von(*nr) : 0; vorher != 0) {
          abgelehnt.hinzu(satz.zeile, "Kontonummer schon in Zeile " + std::to_string(vorher) + " dieser Datei");
          continue;
        }
        std::string verlust;
        if (const auto grund = schreibe_konto(c1, satz.felder, plan, felder, &nummern, hinweise, &verlust)) {
          abgelehnt.hinzu(satz.zeile, *grund);
          continue;
        }
        erste_zeile.merke(*nr, satz.zeile);
        if (verluste != nullptr && !verlust.empty()) verluste->hinzu(satz.zeile, verlust);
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
