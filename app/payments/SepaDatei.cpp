/*
 * Turns payment entries into the text of one SEPA XML file, either direct debits or transfers, and
 * reports which entries went in, which stayed out and why. The own account is checked first and a
 * fault there throws; a fault in a single entry only leaves that entry out. Each entry becomes a
 * line with normalized bank data and whole cents, lines may be merged, and the totals are taken
 * before the document is built, because its header comes first and carries them. Nothing is stored
 * or written to disk here: the caller gets the text and the references to book.
 */
#include "app/payments/SepaDatei.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "app/data/BankData.h"
#include "app/data/D1_.h"
#include "app/payments/Cent.h"
#include "app/payments/xmltools_.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Strings.h"

namespace payments {
namespace {

// The limit is applied to each entry and once more to each merged sum.
constexpr int64_t kHoechstbetrag = 99'999'999'999;  // 999,999,999.99 in cents
constexpr size_t kNameLaenge = 70;
constexpr size_t kZweckLaenge = 140;
constexpr size_t kMandatLaenge = 35;
constexpr const char* kDeklaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kZeichenFehlen = "Zeichen, die die Datei nicht darstellen kann:";

// Only ASCII passes, so an umlaut in code page 1252 fails this test. The ranges are spelled out so
// that the result does not depend on the locale.
bool im_sepa_satz(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view(" /-?:().,'+").find(c) != std::string_view::npos;
}

// Cuts by bytes. That cannot split a character here, because the texts passed in come from
// sepa_text, which leaves one ASCII byte per character.
std::string gekuerzt(std::string s, size_t laenge) {
  if (s.size() > laenge) s.resize(laenge);
  return s;
}

bool leer(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A holder's name as "Nm" holds it: no blank at either end (a holder built
// from an empty second name line ends in one), at most 70 characters.
std::string name_text(const std::string& utf8) { return Trim(gekuerzt(Trim(sepa_text(utf8)), kNameLaenge)); }

// The conversion to code page 1252 makes a special character a single byte outside the ranges,
// which is then dropped: "M-12/a" becomes "M12a". Case is kept.
std::string nurwertebereich(const std::string& s) {
  std::string out;
  for (char c : rtl::utf8_to_cp1252(s)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// Integer arithmetic keeps the amount exact: 123456 gives "1234.56" and 5 gives "0.05". Amounts
// must not be negative, since the remainder would then carry a sign of its own; the lines written
// hold at least one cent.
std::string betrag_text(int64_t cent) {
  char puffer[32];
  std::snprintf(puffer, sizeof puffer, "%lld.%02lld", static_cast<long long>(cent / 100),
                static_cast<long long>(cent % 100));
  return puffer;
}

// The day without its time, so two due dates on the same day compare equal whatever their hours.
int datum(TDateTime d) { return static_cast<int>(std::floor(d)); }

struct zeitstempel {
  std::string kompakt;  // yyyymmddhhnnss + milliseconds
  std::string lang;     // UTC, ISO with milliseconds and "Z"
};

// The compact form uses local time and feeds the ids of the file, the long form uses UTC for the
// creation time. The buffer serves both, which works because the first text is copied into the
// result before the second is formatted.
zeitstempel stempel(const sepa_zeit& zeit) {
  Word y, m, d, h, n, s, ms;
  char puffer[64];
  DecodeDateTime(zeit.lokal, y, m, d, h, n, s, ms);
  std::snprintf(puffer, sizeof puffer, "%04u%02u%02u%02u%02u%02u%03u", y, m, d, h, n, s, ms);
  zeitstempel z{puffer, {}};
  DecodeDateTime(zeit.utc, y, m, d, h, n, s, ms);
  std::snprintf(puffer, sizeof puffer, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", y, m, d, h, n, s, ms);
  z.lang = puffer;
  return z;
}

// One payment of the file: an entry, or entries merged into the first.
struct zeile {
  std::vector<int> referenzen;
  std::string Inhaber, IBAN, BIC, Verwendung, MndtId;
  int64_t cent = 0;
  TDateTime Faellig = 0, SignDat = 0;
  int MArt = 0;
};

// The name is taken apart when a block is written: the first four characters are the sequence
// type, the rest is the local instrument. "FRSTB2B" yields FRST and B2B.
struct gruppe {
  const char* name;
  std::vector<int> arten;
};

// The order of this list is the order of the blocks in the file. The list is static because groups
// are compared by address elsewhere, so each group must exist exactly once.
const std::vector<gruppe>& lastschriftgruppen() {
  static const std::vector<gruppe> g = {{"OOFFCORE", {1}}, {"FRSTCORE", {3, 5}}, {"RCURCORE", {4}},
                                        {"OOFFB2B", {11}}, {"FRSTB2B", {13}}, {"RCURB2B", {14}}};
  return g;
}

// Returns null for a kind in no group; for a direct debit that is a reason to leave the entry out.
const gruppe* gruppe_von(int mart) {
  for (const auto& g : lastschriftgruppen()) {
    if (std::find(g.arten.begin(), g.arten.end(), mart) != g.arten.end()) return &g;
  }
  return nullptr;
}

// Why the schema or the bank would refuse the entry, or empty.
std::string fehler(const sepa_eintrag& e, const zeile& z, bool lastschrift) {
  // The first fault found is the one reported, so the order of the checks decides which message
  // the user sees.
  if (z.cent < 1 || z.cent > kHoechstbetrag) return "Betrag nicht zwischen 0,01 und 999.999.999,99";
  if (std::string iban = data::iban_fault(z.IBAN); !iban.empty()) return iban;
  if (!z.BIC.empty()) {
    if (std::string bic = data::bic_fault(z.BIC); !bic.empty()) return bic;
  }
  // Direct debits and German IBANs may go without a BIC; a transfer to an IBAN starting with "AT"
  // may not.
  if (!lastschrift && z.BIC.empty() && z.IBAN.substr(0, 2) != "DE") return "BIC fehlt bei ausländischer IBAN";
  if (leer(z.Inhaber)) return "Inhaber fehlt";
  // The purpose is judged after conversion, as the file would show it, because the line still
  // holds the unconverted text.
  if (leer(sepa_text(e.Verwendung))) return "Verwendungszweck fehlt";
  if (lastschrift) {
    if (z.MndtId.empty() || z.MndtId.size() > kMandatLaenge) return "Mandatsreferenz fehlt oder ist länger als 35 Zeichen";
    if (gruppe_von(z.MArt) == nullptr) return "Mandatsart " + std::to_string(z.MArt) + " gehört zu keiner Lastschriftgruppe";
  }
  return {};
}

// Payments merge only when one payment can stand for them at the bank:
// same account and day, and for debits the same mandate and sequence, so
// that no debit goes out under another mandate's reference or kind.
bool zusammen(const zeile& a, const zeile& b) {
  // Groups are compared rather than kinds, so kinds 3 and 5 can merge, both being FRSTCORE, while
  // 1 and 3 cannot.
  return a.IBAN == b.IBAN && datum(a.Faellig) == datum(b.Faellig) && a.MndtId == b.MndtId &&
         gruppe_von(a.MArt) == gruppe_von(b.MArt) && a.SignDat == b.SignDat;
}

// The purpose stays unconverted here because merging may still append to it; conversion and
// cutting follow once the text is complete. Cents are fixed per entry, so a merged amount is a sum
// of whole cents.
zeile als_zeile(const sepa_eintrag& e, double faktor) {
  zeile z;
  z.referenzen = {e.Referenz};
  z.Inhaber = name_text(e.Inhaber);
  z.IBAN = data::normalized_bank_id(e.IBAN);
  z.BIC = data::normalized_bank_id(e.BIC);
  z.Verwendung = e.Verwendung;
  z.MndtId = nurwertebereich(e.MRef);
  z.cent = ganze_cent(e.Betrag, faktor);
  z.Faellig = e.Faellig;
  z.SignDat = e.SignDat;
  z.MArt = e.MArt;
  return z;
}

// „a“, „b“ und „c“: quoted, so that blanks a reference holds show.
std::string aufzaehlung(const std::set<std::string>& texte) {
  std::string text;
  size_t i = 0;
  for (const std::string& t : texte) {
    if (i > 0) text += i + 1 == texte.size() ? " und " : ", ";
    text += "„" + t + "“";
    ++i;
  }
  return text;
}

// The writer keeps only letters and digits of a mandate reference: two
// stored references it would make one MndtId of stand for two mandates the
// bank could not tell apart, so the debits of both stay out of the file.
void gleiche_mandats_ids(const std::vector<sepa_eintrag>& eintraege, const std::vector<zeile>& zeilen,
                         std::vector<std::string>& gruende) {
  // Two passes are needed: only when all references are gathered is it known whether an earlier
  // entry clashes with a later one. "M-1" and "M1" both give the id "M1", so entries of both are
  // left out. Several debits under the same stored reference count once in the set and do not
  // clash. Entries already refused neither cause a clash nor have their reason replaced.
  std::map<std::string, std::set<std::string>> referenzen;
  for (size_t i = 0; i < zeilen.size(); ++i)
    if (gruende[i].empty()) referenzen[zeilen[i].MndtId].insert(eintraege[i].MRef);
  for (size_t i = 0; i < zeilen.size(); ++i) {
    const std::set<std::string>& gleich = referenzen[zeilen[i].MndtId];
    if (gruende[i].empty() && gleich.size() > 1)
      gruende[i] = "Die Mandatsreferenzen " + aufzaehlung(gleich) + " ergeben in der Datei dieselbe Mandats-ID " +
                   zeilen[i].MndtId;
  }
}

// The checked entries in Referenz order, merged where asked; the others
// are listed with their reason.
std::vector<zeile> arbeitszeilen(std::vector<sepa_eintrag> eintraege, bool lastschrift,
                                 const sepa_optionen& optionen, sepa_datei_inhalt& ergebnis) {
  // The entries come by value, so the caller's order is untouched. After sorting, the lowest
  // Referenz of a merged payment is the one whose name and BIC the payment keeps. From here on the
  // entries, their lines and their reasons share one index, so none of the three may be reordered
  // alone.
  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const auto& a, const auto& b) { return a.Referenz < b.Referenz; });
  std::vector<zeile> einzeln;
  std::vector<std::string> gruende;
  for (const auto& e : eintraege) {
    einzeln.push_back(als_zeile(e, optionen.faktor));
    gruende.push_back(fehler(e, einzeln.back(), lastschrift));
  }
  if (lastschrift) gleiche_mandats_ids(eintraege, einzeln, gruende);
  std::vector<zeile> zeilen;
  for (size_t i = 0; i < eintraege.size(); ++i) {
    const sepa_eintrag& e = eintraege[i];
    zeile& z = einzeln[i];
    if (!gruende[i].empty()) {
      ergebnis.ausgelassen.push_back({e.Referenz, std::move(gruende[i])});
      continue;
    }
    // Lost characters are only reported; the entry still goes on into the file.
    if (const std::string fehlend = fehlende_zeichen(e.Inhaber + " " + e.Verwendung); !fehlend.empty())
      ergebnis.zeichenverlust.push_back({e.Referenz, kZeichenFehlen + fehlend});
    // Only lines already accepted are searched. With merging switched off the result is the end
    // iterator, so every entry gets a line of its own.
    auto gleiche = optionen.zusammenfassen
                       ? std::find_if(zeilen.begin(), zeilen.end(), [&z](const zeile& r) { return zusammen(r, z); })
                       : zeilen.end();
    if (gleiche == zeilen.end()) {
      zeilen.push_back(std::move(z));
      continue;
    }
    std::string teil = e.Verwendung;
    if (lastschrift) {
      // For debits the appended part starts at the first "Re", matched with that case: "Kunde 12
      // Rechnung 5" adds only "Rechnung 5". This saves room within the 140 characters. Without a
      // match the whole text is added.
      if (const size_t re = teil.find("Re"); re != std::string::npos) teil = teil.substr(re);
    }
    gleiche->Verwendung += " " + teil;
    gleiche->cent += z.cent;
    gleiche->referenzen.push_back(e.Referenz);
  }
  // Merging can exceed the limit although each entry passed: two amounts of 600,000,000.00 add up
  // to 1,200,000,000.00. All entries of such a line are then left out, not just the last one
  // added.
  std::vector<zeile> geprueft;
  for (auto& z : zeilen) {
    if (z.cent > kHoechstbetrag) {
      for (int r : z.referenzen) ergebnis.ausgelassen.push_back({r, "Summe der zusammengefassten Beträge zu groß"});
      continue;
    }
    // Cut only now, so that the 140 characters apply to the joined text and not to its parts.
    z.Verwendung = gekuerzt(sepa_text(z.Verwendung), kZweckLaenge);
    geprueft.push_back(std::move(z));
  }
  return geprueft;
}

// The own data stand in the file once for all payments, so a fault here stops the whole run by an
// exception instead of leaving out entries. An empty own BIC is accepted, and the creditor id
// matters for direct debits only.
void pruefe_eigene_daten(const sepa_konto& k, bool lastschrift) {
  if (leer(sepa_text(k.Inhaber))) throw ESepaEigeneDaten("Der Kontoinhaber des eigenen Kontos fehlt.");
  if (const std::string f = data::iban_fault(data::normalized_bank_id(k.IBAN)); !f.empty())
    throw ESepaEigeneDaten("Die eigene IBAN ist ungültig (" + f + "): " + k.IBAN);
  if (const std::string bic = data::normalized_bank_id(k.BIC); !bic.empty()) {
    if (const std::string f = data::bic_fault(bic); !f.empty())
      throw ESepaEigeneDaten("Die eigene BIC ist ungültig (" + f + "): " + k.BIC);
  }
  if (!lastschrift) return;
  if (const std::string f = data::creditor_id_fault(data::normalized_bank_id(k.GlaeubigerId)); !f.empty())
    throw ESepaEigeneDaten("Die Gläubiger-Id ist ungültig (" + f + "): " + k.GlaeubigerId);
}

// Builds the XML from top to bottom. Parents are given by tag name alone and names such as PmtInf,
// Id and FinInstnId recur, so the order of the insert calls determines the structure: finish one
// element's children before opening the next of the same name. The header has to be called before
// the blocks. The account is held by reference and must outlive the object.
class dokument {
 public:
  dokument(bool lastschrift, const sepa_konto& konto, const sepa_zeit& zeit)
      : xml_(xml_aufbau::art::sepa),
        konto_(konto),
        name_(name_text(konto.Inhaber)),
        iban_(data::normalized_bank_id(konto.IBAN)),
        bic_(data::normalized_bank_id(konto.BIC)),
        glaeubiger_(data::normalized_bank_id(konto.GlaeubigerId)),
        zeit_(zeit),
        stempel_(stempel(zeit)) {
    const std::string urn = std::string("urn:iso:std:iso:20022:tech:xsd:") +
                            (lastschrift ? "pain.008.003.02" : "pain.001.003.03");
    const std::string datei = lastschrift ? "pain.008.003.02.xsd" : "pain.001.003.03.xsd";
    xml_.insert(kNeu, "Document",
                "xmlns=\"" + urn + "\" xmlns:xsi=\"" + kXsi + "\" xsi:schemaLocation=\"" + urn + " " + datei + "\"",
                "");
    xml_.voranstellen(kDeklaration);
    wurzel_ = lastschrift ? "CstmrDrctDbtInitn" : "CstmrCdtTrfInitn";
    xml_.insert("Document", wurzel_, "", "");
  }

  void kopf(int64_t anzahl, int64_t cent) {
    xml_.insert(wurzel_, "GrpHdr", "", "");
    xml_.insert("GrpHdr", "MsgId", "", "MID-" + stempel_.kompakt);
    xml_.insert("GrpHdr", "CreDtTm", "", stempel_.lang);
    xml_.insert("GrpHdr", "NbOfTxs", "", std::to_string(anzahl));
    xml_.insert("GrpHdr", "CtrlSum", "", betrag_text(cent));
    xml_.insert("GrpHdr", "InitgPty", "", "");
    xml_.insert("InitgPty", "Nm", "", name_);
  }

  // Expects lines of one group and one due day, since the block states both once for all of them.
  // Count and sum are those of the block, not of the file.
  void lastschriftblock(const gruppe& g, TDateTime faellig, const std::vector<const zeile*>& zeilen) {
    int64_t cent = 0;
    for (const zeile* z : zeilen) cent += z->cent;
    const std::string name = g.name;
    xml_.insert(wurzel_, "PmtInf", "", "");
    // The running block number keeps the ids apart, as all blocks share the same time stamp.
    xml_.insert("PmtInf", "PmtInfId", "", "PID-" + stempel_.kompakt + std::to_string(++block_));
    xml_.insert("PmtInf", "PmtMtd", "", "DD");
    xml_.insert("PmtInf", "NbOfTxs", "", std::to_string(zeilen.size()));
    xml_.insert("PmtInf", "CtrlSum", "", betrag_text(cent));
    xml_.insert("PmtInf", "PmtTpInf", "", "");
    xml_.insert("PmtTpInf", "SvcLvl", "", "");
    xml_.insert("SvcLvl", "Cd", "", "SEPA");
    xml_.insert("PmtTpInf", "LclInstrm", "", "");
    // For "RCURB2B" only three characters remain from position 4, and substr simply stops at the
    // end, giving "B2B".
    xml_.insert("LclInstrm", "Cd", "", name.substr(4, 4));
    xml_.insert("PmtTpInf", "SeqTp", "", name.substr(0, 4));
    xml_.insert("PmtInf", "ReqdColltnDt", "", sepadate(faellig));
    partei("PmtInf", "Cdtr", "CdtrAcct", name_, iban_);
    agent("PmtInf", "CdtrAgt", bic_);
    xml_.insert("PmtInf", "ChrgBr", "", "SLEV");
    xml_.insert("PmtInf", "CdtrSchmeId", "", "");
    xml_.insert("CdtrSchmeId", "Id", "", "");
    xml_.insert("Id", "PrvtId", "", "");
    xml_.insert("PrvtId", "Othr", "", "");
    xml_.insert("Othr", "Id", "", glaeubiger_);
    xml_.insert("Othr", "SchmeNm", "", "");
    xml_.insert("SchmeNm", "Prtry", "", "SEPA");
    for (const zeile* z : zeilen) {
      xml_.insert("PmtInf", "DrctDbtTxInf", "", "");
      ende_zu_ende("DrctDbtTxInf");
      xml_.insert("DrctDbtTxInf", "InstdAmt", "Ccy=\"EUR\"", betrag_text(z->cent));
      xml_.insert("DrctDbtTxInf", "DrctDbtTx", "", "");
      xml_.insert("DrctDbtTx", "MndtRltdInf", "", "");
      xml_.insert("MndtRltdInf", "MndtId", "", z->MndtId);
      xml_.insert("MndtRltdInf", "DtOfSgntr", "", sepadate(z->SignDat));
      xml_.insert("MndtRltdInf", "AmdmntInd", "", "false");
      agent("DrctDbtTxInf", "DbtrAgt", z->BIC);
      partei("DrctDbtTxInf", "Dbtr", "DbtrAcct", z->Inhaber, z->IBAN);
      zweck("DrctDbtTxInf", z->Verwendung);
    }
  }

  // All transfers share one block and one execution date, worked out from the clock; the due dates
  // of the lines are not written.
  void ueberweisungsblock(const std::vector<zeile>& zeilen, int64_t cent) {
    xml_.insert(wurzel_, "PmtInf", "", "");
    xml_.insert("PmtInf", "PmtInfId", "", "PID-" + stempel_.kompakt);
    xml_.insert("PmtInf", "PmtMtd", "", "TRF");
    xml_.insert("PmtInf", "BtchBookg", "", "true");
    xml_.insert("PmtInf", "NbOfTxs", "", std::to_string(zeilen.size()));
    xml_.insert("PmtInf", "CtrlSum", "", betrag_text(cent));
    xml_.insert("PmtInf", "PmtTpInf", "", "");
    xml_.insert("PmtTpInf", "SvcLvl", "", "");
    xml_.insert("SvcLvl", "Cd", "", "SEPA");
    xml_.insert("PmtInf", "ReqdExctnDt", "", sepadate(ausfuehrung()));
    partei("PmtInf", "Dbtr", "DbtrAcct", name_, iban_);
    agent("PmtInf", "DbtrAgt", bic_);
    xml_.insert("PmtInf", "ChrgBr", "", "SLEV");
    for (const zeile& z : zeilen) {
      xml_.insert("PmtInf", "CdtTrfTxInf", "", "");
      ende_zu_ende("CdtTrfTxInf");
      xml_.insert("CdtTrfTxInf", "Amt", "", "");
      xml_.insert("Amt", "InstdAmt", "Ccy=\"EUR\"", betrag_text(z.cent));
      // Here the bank element is omitted altogether when there is no BIC, unlike in debits, where
      // NOTPROVIDED takes its place. The entry checks let this happen only for German IBANs.
      if (!z.BIC.empty()) {
        xml_.insert("CdtTrfTxInf", "CdtrAgt", "", "");
        xml_.insert("CdtrAgt", "FinInstnId", "", "");
        xml_.insert("FinInstnId", "BIC", "", z.BIC);
      }
      partei("CdtTrfTxInf", "Cdtr", "CdtrAcct", z.Inhaber, z.IBAN);
      zweck("CdtTrfTxInf", z.Verwendung);
    }
  }

  std::string text() const { return xml_.text() + "\r\n"; }

 private:
  // The execution date of transfers: a run on a bank working day skips the
  // first bank working day from now (which counts today only before the
  // banks' cut-off of the clock's now).
  TDateTime ausfuehrung() const {
    const TDateTime heute = DateOf(zeit_.lokal);
    return folgebanktag(heute, banktag(heute, konto_.BULA) ? 1 : 0, konto_.BULA);
  }

  void ende_zu_ende(const std::string& parent) {
    char nummer[24];
    // The counter runs on across blocks, so no end-to-end id repeats within a file. The width of
    // three is a minimum: payment 7 ends in "007", payment 1000 in "1000".
    std::snprintf(nummer, sizeof nummer, "%03d", ++transaktion_);
    xml_.insert(parent, "PmtId", "", "");
    xml_.insert("PmtId", "EndToEndId", "", "TID-" + stempel_.kompakt.substr(0, 14) + nummer);
  }

  void partei(const std::string& parent, const std::string& tag, const std::string& konto,
              const std::string& name, const std::string& iban) {
    xml_.insert(parent, tag, "", "");
    xml_.insert(tag, "Nm", "", name);
    xml_.insert(parent, konto, "", "");
    xml_.insert(konto, "Id", "", "");
    xml_.insert("Id", "IBAN", "", iban);
  }

  void agent(const std::string& parent, const std::string& tag, const std::string& bic) {
    xml_.insert(parent, tag, "", "");
    xml_.insert(tag, "FinInstnId", "", "");
    if (!bic.empty()) {
      xml_.insert("FinInstnId", "BIC", "", bic);
      return;
    }
    xml_.insert("FinInstnId", "Othr", "", "");
    xml_.insert("Othr", "Id", "", "NOTPROVIDED");
  }

  void zweck(const std::string& parent, const std::string& text) {
    xml_.insert(parent, "RmtInf", "", "");
    xml_.insert("RmtInf", "Ustrd", "", text);
  }

  xml_aufbau xml_;
  const sepa_konto& konto_;
  std::string name_, iban_, bic_, glaeubiger_;
  sepa_zeit zeit_;
  zeitstempel stempel_;
  std::string wurzel_;
  int block_ = 0;
  int transaktion_ = 0;
};

// Counts payments, but collects entries: a line merged from three entries adds one to the count
// and three references to those written.
void summiere(sepa_datei_inhalt& ergebnis, const zeile& z) {
  ++ergebnis.anzahl;
  ergebnis.summe_cent += z.cent;
  ergebnis.geschrieben.insert(ergebnis.geschrieben.end(), z.referenzen.begin(), z.referenzen.end());
}

}  // namespace

std::string sepa_text(const std::string& utf8) {
  std::string t = filtersepacontent(rtl::utf8_to_cp1252(utf8));
  // Whatever the filter left outside the permitted set becomes a full stop, so the result is pure
  // ASCII with one byte per character.
  for (char& c : t) {
    if (!im_sepa_satz(c)) c = '.';
  }
  return t;
}

sepa_datei_inhalt sepa_datei(sepa_art art, const std::vector<sepa_eintrag>& eintraege,
                             const sepa_konto& konto, const sepa_optionen& optionen,
                             const sepa_zeit& zeit) {
  const bool lastschrift = art != sepa_art::ueberweisungen;
  pruefe_eigene_daten(konto, lastschrift);
  sepa_datei_inhalt ergebnis;
  const std::vector<zeile> zeilen = arbeitszeilen(eintraege, lastschrift, optionen, ergebnis);
  // The text stays empty when nothing is left to pay; the result still lists the entries left out
  // with their reasons.
  if (zeilen.empty()) return ergebnis;
  dokument doc(lastschrift, konto, zeit);
  if (!lastschrift) {
    for (const zeile& z : zeilen) summiere(ergebnis, z);
    doc.kopf(ergebnis.anzahl, ergebnis.summe_cent);
    doc.ueberweisungsblock(zeilen, ergebnis.summe_cent);
    ergebnis.text = doc.text();
    return ergebnis;
  }
  // Blocks per group in group order, then by due date; the header needs
  // the totals first.
  std::vector<std::tuple<const gruppe*, TDateTime, std::vector<const zeile*>>> bloecke;
  for (const auto& g : lastschriftgruppen()) {
    // The map sorts the blocks by day. It holds pointers into the line list, which must therefore
    // stay unchanged until the document is finished.
    std::map<int, std::vector<const zeile*>> nach_datum;
    for (const zeile& z : zeilen) {
      // Each line lands in exactly one group, because entries without a group were refused earlier
      // and no kind is listed twice.
      if (gruppe_von(z.MArt) == &g) nach_datum[datum(z.Faellig)].push_back(&z);
    }
    for (auto& [tag, block] : nach_datum) {
      // The totals grow in block order, so the references written are listed in the order of the
      // file, not by Referenz.
      for (const zeile* z : block) summiere(ergebnis, *z);
      bloecke.emplace_back(&g, block.front()->Faellig, std::move(block));
    }
  }
  doc.kopf(ergebnis.anzahl, ergebnis.summe_cent);
  for (const auto& [g, faellig, block] : bloecke) doc.lastschriftblock(*g, faellig, block);
  ergebnis.text = doc.text();
  return ergebnis;
}

}  // namespace payments
