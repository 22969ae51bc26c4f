// Account files for the bookkeeping program: one file per party, written
// whenever a party is stored and for all parties on demand, uploaded into
// the company's exchange folder on the data server through the session.

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "app/data/CompanyData.h"
#include "app/data/SessionPort.h"
#include "app/data/UserMessage.h"
#include "app/rules/AccountFile.h"
#include "app/rules/C1Rules.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace fs = std::filesystem;

namespace rules::account_file {

std::string file_name(int nr) { return IntToStr(nr) + extension; }

std::string clean_value(const std::string& value) {
  std::string cleaned;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == ';') {
      cleaned += ',';
    } else if (c == '\r' || c == '\n') {
      cleaned += ' ';
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      cleaned += c;
    }
  }
  return cleaned;
}

std::string line(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += separator;
    text += clean_value(fields[i]);
  }
  return rtl::utf8_to_cp1252(text) + line_end;
}

std::string terms_flag(int konditionen) {
  switch (((konditionen % 8) + 8) % 8) {
    case 0: return "K";
    case 1: return "V";
    case 2: return "L";
    default: return "";
  }
}

std::string country_status(const std::string& status, bool has_address, bool has_vat_id) {
  if (!has_address) return "0";
  if (status == "2") return "3";
  if (status == "1" && has_vat_id) return "2";
  return status;
}

}  // namespace rules::account_file

namespace {

namespace account = rules::account_file;

constexpr const char* single_upload_failed =
    "Die Kontendatei %s konnte nicht an den Datenserver übertragen werden. Sie bleibt im Ordner der Firma "
    "und wird mit der nächsten gelungenen Übertragung nachgereicht.";
constexpr const char* bulk_upload_failed =
    "Die Kunden- und Lieferantendaten (%s) konnten nicht an den Datenserver übertragen werden. Die Dateien "
    "bleiben im Ordner %s, bis eine spätere Übertragung gelingt.";

// The country status of the party's main address, joined with the
// country list on the vehicle code (a missing code on both sides matches).
std::string main_address_status(int nr, bool has_vat_id) {
  const auto query = data::company_query(
      "SELECT a.nr, a.art, a.strasse, a.intplz, a.ort, a.land, b.status\n"
      "FROM KADR a, IL b\n"
      "WHERE (nr=" + vdr::sql_integer_literal(nr) +
      ") and (art=0) and ((a.land=b.kfz)or((b.kfz is null) and (a.land is null)))");
  query->Open();
  if (query->Eof()) return account::country_status("", false, has_vat_id);
  return account::country_status(query->FieldByName("status").AsString(), true, has_vat_id);
}

// An account file name made by this module: digits and the extension.
bool is_account_file(const fs::path& file) {
  const std::string stem = file.stem().string();
  return file.extension() == account::extension && !stem.empty() &&
         stem.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

data::company_session& TC1Rules::session() {
  if (session_ == nullptr) throw Exception("Die Firma ist nicht geöffnet.");
  return *session_;
}

std::string TC1Rules::account_line() {
  const int nr = KK.FieldByName("Nr").AsInteger();
  const auto text = [&](const char* field) { return KK.FieldByName(field).AsString(); };
  const std::string ustidnr = text("UStIdNr");
  const std::string blz = getBankBLZ(nr);
  const TField& anrede = KK.FieldByName("Anrede");
  const std::vector<std::string> fields = {
      IntToStr(nr),
      text("Matchcode"),
      anrede.IsNull() ? "0" : IntToStr(anrede.AsInteger()),
      text("Name1"),
      text("Name2"),
      getStrasse(nr, 0),
      getPlz(nr, 0),
      getOrt(nr, 0),
      getTelefon(nr),
      getTel(nr, "FAX"),
      getbankkonto(nr),
      blz,
      getBankFromBLZ(blz),
      ustidnr,
      text("Gewerbe"),
      text("Frei2"),
      KK.FieldByName("Mahnkondition").AsInteger() == 0 ? account::standard_dunning : account::other_dunning,
      account::terms_flag(KK.FieldByName("Konditionen").AsInteger()),
      KK.FieldByName("Art").AsInteger() == 1 ? account::customer : account::supplier,
      text("Email"),
      main_address_status(nr, !ustidnr.empty()),
  };
  return account::line(fields);
}

void TC1Rules::write_account_file(const fs::path& file, bool party_found) {
  // The line is built before the file is opened: a failing read leaves no
  // half-written file behind.
  const std::string bytes = party_found ? account_line() : std::string();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out << bytes;
  out.close();
  if (!out) throw EInOutError("Die Datei " + file.string() + " kann nicht geschrieben werden.", EIO);
}

bool TC1Rules::upload(const fs::path& file, const std::string& failed_text) {
  if (session().bringekkdatei(file.string()) == 0) return true;
  data::show_user_message(failed_text);
  return false;
}

void TC1Rules::upload_pending_account_files() {
  std::vector<fs::path> pending;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(getaliaspath(), error))
    if (item.is_regular_file() && is_account_file(item.path())) pending.push_back(item.path());
  std::sort(pending.begin(), pending.end());
  // Each was reported when it first failed; a failure now means the server
  // is still away, so the rest waits for the next success.
  for (const fs::path& file : pending) {
    if (session().bringekkdatei(file.string()) != 0) return;
    fs::remove(file, error);
  }
}

void TC1Rules::KundenLieferantenAenderung(int kto) {
  const fs::path file = fs::path(getaliaspath()) / account::file_name(kto);
  write_account_file(file, KK.FindKey({TVariant(kto)}));
  if (!upload(file, Format(single_upload_failed, {file.filename().string()}))) return;
  std::error_code ignored;
  fs::remove(file, ignored);
  upload_pending_account_files();
}

int TC1Rules::AlleKundenLieferanten(int konto) {
  const fs::path folder = fs::path(getaliaspath()) / account::bulk_folder;
  fs::create_directories(folder);
  // An export from the first party rewrites every file: what an earlier
  // failed export left (also of parties deleted since) must not travel.
  if (konto == 1) session().loeschedateien(folder.string());
  if (konto == 1)
    KK.First();
  else
    KK.FindNearest({TVariant(konto)});
  for (; !KK.Eof(); KK.Next()) {
    const int nr = KK.FieldByName("Nr").AsInteger();
    const int art = KK.FieldByName("Art").AsInteger();
    if (nr > 0 && (art == 1 || art == 2)) write_account_file(folder / account::file_name(nr), true);
  }
  const fs::path archive = folder / account::archive_name;
  session().Zipper1(folder.string(), archive.string(), account::mask);
  if (!upload(archive, Format(bulk_upload_failed, {account::archive_name, folder.string()}))) return 0;
  session().loeschedateien(folder.string());
  upload_pending_account_files();
  return 0;
}
