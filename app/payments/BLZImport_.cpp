#include "app/payments/BLZImport_.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/WriteTransaction.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace payments {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The characters of one record of the central bank's file.
constexpr size_t bundesbank_satz = 168;

// Bytes the file is read in at a time: through the stream's own small
// buffer, a file of two million lines cost forty thousand reads.
constexpr size_t lesepuffer = size_t{1} << 20;

// The part of a line from position von to bis (1-based, inclusive); what
// lies beyond the line's end is left out.
std::string_view spalte(std::string_view zeile, int von, int bis) {
  if (von < 1 || bis < von || von > static_cast<int>(zeile.size())) return {};
  return zeile.substr(static_cast<size_t>(von - 1), static_cast<size_t>(bis - von + 1));
}

// The same by characters, for a file in UTF-8.
std::string_view zeichen_spalte(std::string_view zeile, int von, int bis) {
  if (von < 1 || bis < von) return {};
  const size_t anfang = rtl::utf8_offset(zeile, static_cast<size_t>(von - 1));
  const size_t ende = anfang + rtl::utf8_offset(zeile.substr(anfang), static_cast<size_t>(bis - von + 1));
  return zeile.substr(anfang, ende - anfang);
}

// Bytes without the blanks Trim removes at both ends. Those are the bytes up
// to 0x20, the same in the code page and in UTF-8 (whose other characters
// are bytes from 0x80 on): trimmed before the conversion, a field gives the
// text Trim gives after it, without two copies per field and line.
std::string_view ohne_raender(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The fields of IBK, looked up once for the whole file.
struct ibk_felder {
  explicit ibk_felder(TVDRTable& ibk)
      : blz(ibk.FieldByName("Blz")), bank(ibk.FieldByName("Bank")), bic(ibk.FieldByName("BIC")) {}
  TField& blz;
  TField& bank;
  TField& bic;
};

// schluessel: the look-up's key list, kept for the whole file and given the
// line's code.
void speichern(TVDRTable& ibk, const ibk_felder& f, std::vector<TVariant>& schluessel, const std::string& blz,
               const std::string& bank, const std::string& bic) {
  schluessel.front() = TVariant(blz);
  if (ibk.FindKey(schluessel)) {
    // A row the line would not change is left alone: the file repeats
    // codes (branches) and a new edition repeats most rows, and a post
    // costs the table's index work.
    if (f.blz.AsString() == blz && f.bank.AsString() == bank && (bic.empty() || f.bic.AsString() == bic)) return;
    ibk.Edit();
  } else {
    ibk.Append();
    f.blz.SetAsString(blz);
  }
  f.bank.SetAsString(bank);
  if (!bic.empty()) f.bic.SetAsString(bic);
  ibk.Post();
}

// Why a line cannot be read at all; empty when it can.
std::string unlesbar(std::string_view roh, const std::string& blz) {
  // Eight bytes at a time up to the first word that holds a byte below the
  // blank or 0x7F (a tab too, which is allowed): a line's bytes one by one
  // were a twentieth of an import.
  constexpr uint64_t einsen = 0x0101010101010101ULL, hohe_bits = 0x8080808080808080ULL;
  size_t ab = 0;
  for (; ab + sizeof(uint64_t) <= roh.size(); ab += sizeof(uint64_t)) {
    uint64_t wort = 0;
    std::memcpy(&wort, roh.data() + ab, sizeof wort);
    const uint64_t ohne_entf = wort ^ (0x7F * einsen);
    if ((((wort - 0x20 * einsen) & ~wort) | ((ohne_entf - einsen) & ~ohne_entf)) & hohe_bits) break;
  }
  for (const char c : roh.substr(ab)) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return "Steuerzeichen (Code " + std::to_string(byte) + ")";
  }
  if (ohne_raender(blz).empty()) return "keine Bankleitzahl";
  // A code of other characters or another length would be stored as a
  // bank no one can find (or cut by the table to a wrong one).
  if (!isblz(blz)) return "keine Bankleitzahl aus 8 Ziffern (die erste nicht 0)";
  return std::string();
}

// While it lives, a refused post reaches the import as an exception instead
// of the table's own message, so that one summary tells of all of them.
class ohne_postfehlermeldung {
 public:
  explicit ohne_postfehlermeldung(TDataSet& table) : table_(table), vorher_(table.OnPostError) {
    table_.OnPostError = nullptr;
  }
  ~ohne_postfehlermeldung() { table_.OnPostError = vorher_; }
  ohne_postfehlermeldung(const ohne_postfehlermeldung&) = delete;
  ohne_postfehlermeldung& operator=(const ohne_postfehlermeldung&) = delete;

 private:
  TDataSet& table_;
  TDataSet::TDataSetErrorEvent vorher_;
};

}  // namespace

void blz_bericht::ablehnen(long zeile, const std::string& grund) {
  ++abgelehnt;
  ++gruende[grund];
  if (erste.size() < gezeigt) erste.push_back("Zeile " + std::to_string(zeile) + ": " + grund);
}

std::string blz_bericht::meldung() const {
  if (abgelehnt == 0) return std::string();
  std::string text = std::to_string(eingelesen) + (eingelesen == 1 ? " Zeile wurde" : " Zeilen wurden") +
                     " eingelesen, " + std::to_string(abgelehnt) +
                     (abgelehnt == 1 ? " Zeile wurde" : " Zeilen wurden") + " übersprungen:";
  for (const auto& [grund, anzahl] : gruende) text += "\n" + std::to_string(anzahl) + " × " + grund;
  text += "\n\nDie ersten:";
  for (const std::string& zeile : erste) text += "\n" + zeile;
  return text;
}

blz_bericht blz_einlesen(TC1& c1, const std::string& pfad, const blz_spalten& s) {
  std::vector<char> puffer(lesepuffer);
  std::ifstream datei;
  datei.rdbuf()->pubsetbuf(puffer.data(), static_cast<std::streamsize>(puffer.size()));
  datei.open(pfad, std::ios::binary);
  if (!datei) throw EInOutError("Datei kann nicht geöffnet werden: " + pfad, errno);
  TVDRTable& ibk = c1.IBK;
  blz_bericht bericht;
  data::write_transaction transaktion(c1.transaction_database());
  const ohne_postfehlermeldung still(ibk);
  const ibk_felder felder(ibk);
  std::vector<TVariant> schluessel(1);
  std::string roh;
  bool utf8 = false;
  // A longer line is no record of the layout: its columns would be read
  // from whatever it holds (a line of digits gave a bank).
  const size_t satzlaenge = std::max<size_t>(
      bundesbank_satz, static_cast<size_t>(std::max({s.blz_bis, s.bank_bis, s.bic_bis, 0})));
  const std::string zu_lang = "länger als die " + std::to_string(satzlaenge) + " Zeichen eines Datensatzes";
  for (long nummer = 1; std::getline(datei, roh); ++nummer) {
    if (!roh.empty() && roh.back() == '\r') roh.pop_back();
    // A file that starts with the byte-order mark is UTF-8; the mark is no
    // part of the first line.
    if (nummer == 1 && roh.starts_with(utf8_bom)) {
      roh.erase(0, utf8_bom.size());
      utf8 = true;
    }
    // Columns count bytes of the file's code page, or characters of UTF-8.
    const auto feld = [&roh, utf8](int von, int bis) {
      return utf8 ? zeichen_spalte(roh, von, bis) : spalte(roh, von, bis);
    };
    const auto text = [utf8](std::string_view bytes) {
      return utf8 ? std::string(bytes) : rtl::cp1252_to_utf8(bytes);
    };
    if (roh.size() > satzlaenge && (!utf8 || rtl::utf8_length(roh) > satzlaenge)) {
      bericht.ablehnen(nummer, zu_lang);
      continue;
    }
    const std::string blz = text(feld(s.blz_von, s.blz_bis));
    if (const std::string grund = unlesbar(roh, blz); !grund.empty()) {
      bericht.ablehnen(nummer, grund);
      continue;
    }
    try {
      speichern(ibk, felder, schluessel, blz, text(ohne_raender(feld(s.bank_von, s.bank_bis))),
                text(ohne_raender(feld(s.bic_von, s.bic_bis))));
      ++bericht.eingelesen;
    } catch (const std::exception& fehler) {
      if (ibk.State() == dsInsert || ibk.State() == dsEdit) ibk.Cancel();
      bericht.ablehnen(nummer, std::string("von der Tabelle abgelehnt (") + fehler.what() + ")");
    }
  }
  if (datei.bad()) throw EInOutError("Datei kann nicht gelesen werden: " + pfad, errno);
  transaktion.commit();
  return bericht;
}

}  // namespace payments

TBLZImport::TBLZImport() {
  SetName("BLZImport");
  SetCaption("BLZ - Import");
  SetClientSize(460, 200);
  const payments::blz_spalten vorgabe;
  struct feld {
    QLabel* label;
    const char* text;
    QLineEdit* von;
    QLineEdit* bis;
    int a, b;
  };
  const feld felder[] = {{&Label2, "Bankleitzahl", &Edit2, &Edit3, vorgabe.blz_von, vorgabe.blz_bis},
                         {&Label3, "Bank", &Edit4, &Edit5, vorgabe.bank_von, vorgabe.bank_bis},
                         {&Label4, "BIC", &Edit6, &Edit7, vorgabe.bic_von, vorgabe.bic_bis}};
  Label1.setParent(this);
  Label1.setText("Datei");
  Label1.setGeometry(8, 12, 60, 18);
  Edit1.setParent(this);
  Edit1.setReadOnly(true);
  Edit1.setGeometry(70, 10, 330, 22);
  Button1.setParent(this);
  Button1.setText("...");
  Button1.setGeometry(408, 9, 40, 24);
  QLabel* bis_labels[] = {&Label5, &Label6, &Label7};
  for (int i = 0; i < 3; ++i) {
    const feld& f = felder[i];
    const int y = 48 + i * 32;
    f.label->setParent(this);
    f.label->setText(QString::fromUtf8(f.text));
    f.label->setGeometry(8, y + 2, 100, 18);
    f.von->setParent(this);
    f.von->setGeometry(110, y, 60, 22);
    f.von->setText(QString::number(f.a));
    bis_labels[i]->setParent(this);
    bis_labels[i]->setText("bis");
    bis_labels[i]->setGeometry(180, y + 2, 30, 18);
    f.bis->setParent(this);
    f.bis->setGeometry(214, y, 60, 22);
    f.bis->setText(QString::number(f.b));
  }
  Button2.setParent(this);
  Button2.setText("Start");
  Button2.setGeometry(368, 160, 80, 28);
  Button2.setEnabled(false);
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  connect(&Button2, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button2Click(); }); });
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  ApplyProgramLook();
}

void TBLZImport::Button1Click() {
  TOpenDialog dialog;
  dialog.Filter = "Alle Dateien|*.*";
  if (dialog.Execute()) Edit1.setText(QString::fromStdString(dialog.FileName));
}

void TBLZImport::Edit1Change() {
  const std::string pfad = Edit1.text().toStdString();
  std::error_code fehler;
  const bool da = !pfad.empty() && std::filesystem::is_regular_file(pfad, fehler);
  Button2.setEnabled(da);
  if (!da && !pfad.empty()) Edit1.clear();
}

void TBLZImport::Button2Click() {
  ui::HourglassCursor sanduhr;
  payments::blz_spalten s;
  s.blz_von = StrToInt(Edit2.text().toStdString());
  s.blz_bis = StrToInt(Edit3.text().toStdString());
  s.bank_von = StrToInt(Edit4.text().toStdString());
  s.bank_bis = StrToInt(Edit5.text().toStdString());
  s.bic_von = StrToInt(Edit6.text().toStdString());
  s.bic_bis = StrToInt(Edit7.text().toStdString());
  const payments::blz_bericht bericht = payments::blz_einlesen(*C1, Edit1.text().toStdString(), s);
  if (bericht.abgelehnt > 0) MessageDlg(bericht.meldung(), mtWarning, mbOK);
  SetModalResult(mrOk);
}
