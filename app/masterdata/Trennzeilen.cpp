/*
 * Cuts delimited text into records and reports what could not be read. Physical lines are read
 * from the stream buffer into a store of lines read ahead; a state machine cuts one record from
 * its front, possibly across several lines; the lines used are then removed and the fields
 * converted to UTF-8. Refused records go to a list that counts them all but keeps only the first
 * notes for the closing message. The helpers that find a separator, explain a failure or show a
 * preview each rewind the stream and run a fresh reader, so they leave its position changed.
 */
#include "app/masterdata/Trennzeilen.h"

#include <streambuf>

namespace masterdata {
namespace {

constexpr char quote = '"';
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

bool steuerzeichen(char c) {
  // Through unsigned char, because where char is signed the bytes from 0x80 up would be negative
  // and pass for control characters.
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

bool jenseits_ascii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

std::string spalte(size_t index) { return " in Spalte " + std::to_string(index + 1); }

std::string steuerzeichen_grund(char c, size_t index) {
  return "Steuerzeichen (Code " + std::to_string(static_cast<unsigned char>(c)) + ")" + spalte(index);
}

}  // namespace

std::optional<char> trennzeichen(std::string_view auswahl) {
  if (auswahl == "TAB") return '\t';
  if (auswahl.empty()) return std::nullopt;
  // Only the first character counts, so any text other than "TAB" names a separator of one byte.
  return auswahl.front();
}

void zeilenliste::hinzu(long zeile, std::string grund) {
  // Every line is counted, but only the first ten notes are stored, which keeps the list small
  // however many lines are refused. With 13 lines the message shows ten and "... und 3 weitere".
  ++anzahl_;
  if (erste_.size() < gezeigt) erste_.push_back("Zeile " + std::to_string(zeile) + ": " + grund);
}

std::string zeilenliste::aufgezaehlt() const {
  std::string text;
  for (const std::string& line : erste_) text += "\n" + line;
  if (anzahl_ > static_cast<long>(erste_.size()))
    text += "\n... und " + std::to_string(anzahl_ - static_cast<long>(erste_.size())) + " weitere";
  return text;
}

std::string abgelehnte_zeilen::meldung(long eingelesen) const {
  if (anzahl() == 0) return std::string();
  return std::to_string(eingelesen) + (eingelesen == 1 ? " Datensatz wurde" : " Datensätze wurden") +
         " eingelesen, " + std::to_string(anzahl()) + (anzahl() == 1 ? " Zeile wurde" : " Zeilen wurden") +
         " nicht eingelesen:" + aufgezaehlt();
}

std::string zeichenverluste::meldung() const {
  if (anzahl() == 0) return std::string();
  return "In " + std::to_string(anzahl()) + (anzahl() == 1 ? " eingelesenen Datensatz" : " eingelesenen Datensätzen") +
         " wurden Zeichen als \"?\" gespeichert:" + aufgezaehlt();
}

std::string einlesemeldung(long eingelesen, const abgelehnte_zeilen& abgelehnt, const zeichenverluste& verluste) {
  const std::string erste = abgelehnt.meldung(eingelesen), zweite = verluste.meldung();
  // The blank line between the parts appears only when both have text.
  return erste + (erste.empty() || zweite.empty() ? "" : "\n\n") + zweite;
}

trennleser::trennleser(std::istream& in, char sep, rtl::code_page page) : in_(in), sep_(sep), page_(page) {}

std::optional<trennleser::zeile> trennleser::physische_zeile() {
  std::streambuf* buffer = in_.rdbuf();
  if (buffer == nullptr) return std::nullopt;
  std::string bytes;
  bool any = false, over = false;
  for (;;) {
    // Reads the buffer directly, so reaching the end sets no state flags on the stream.
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // A last line without LF still counts as a line, while an LF at the very end does not open
      // another, empty one.
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    // An overlong line is read to its end but no longer stored, so the next call starts at the
    // next line and the line numbers stay right.
    if (bytes.size() < max_zeilenlaenge) bytes.push_back(static_cast<char>(c));
    else over = true;
  }
  // Removes the CR of a CR LF line end. Any other CR stays in the line and is refused later as a
  // control character.
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  if (++gelesen_ == 1 && bytes.starts_with(utf8_bom)) {
    bytes.erase(0, utf8_bom.size());
    // The mark is removed under any code page, but switches the file to UTF-8 only when
    // Windows-1252 was asked for.
    utf8_ = page_ == rtl::code_page::windows_1252;
  }
  if (!over) return zeile{gelesen_, std::move(bytes), std::string()};
  return zeile{gelesen_, std::string(), "länger als " + std::to_string(max_zeilenlaenge) + " Zeichen"};
}

bool trennleser::mehr(size_t index) {
  // Makes sure the line at index, counted from the next record's first line, is in the store;
  // false when the file ends before it.
  while (vorrat_.size() <= index) {
    std::optional<zeile> next = physische_zeile();
    if (!next) return false;
    vorrat_.push_back(std::move(*next));
  }
  return true;
}


// One record cut from the lines read ahead.
struct trennleser::zerlegung {
  std::vector<std::string> felder;  // bytes as in the file
  bool gequotet = false;
  size_t zeilen = 0;   // lines the record takes
  std::string grund;   // why it is refused, else empty
};

trennleser::zerlegung trennleser::zerlegen() {
  // anfang: no character of the field read yet; frei: in an unquoted field; gequotet: inside
  // quotes; nach_quote: after the closing quote, where only a separator or the line end may
  // follow.
  enum class zustand { anfang, frei, gequotet, nach_quote };
  zerlegung z;
  std::string feld;
  zustand state = zustand::anfang;
  size_t laenge = 0;
  // Keeps the first reason only. Cutting goes on after an error so that the record's last line is
  // found and its remaining lines are not taken for new records.
  auto fehler = [&z](std::string grund) {
    if (z.grund.empty()) z.grund = std::move(grund);
  };
  // Needs at least one line in the store, which naechster ensures.
  for (size_t index = 0;; ++index) {
    const std::string& bytes = vorrat_[index].bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      switch (state) {
        case zustand::anfang:
          if (c == quote) {
            state = zustand::gequotet;
            z.gequotet = true;
            break;
          }
          // The first character of an unquoted field is handled like the rest, so a separator here
          // yields an empty field.
          [[fallthrough]];
        case zustand::frei:
          if (c == sep_) {
            z.felder.push_back(std::move(feld));
            feld.clear();
            state = zustand::anfang;
            break;
          }
          if (steuerzeichen(c))
            fehler(steuerzeichen_grund(c, z.felder.size()));
          feld += c;
          state = zustand::frei;
          break;
        case zustand::gequotet:
          if (c == quote) {
            // A quote as the line's last character has no partner and closes the field.
            if (i + 1 < bytes.size() && bytes[i + 1] == quote) {
              feld += quote;
              ++i;
            } else {
              state = zustand::nach_quote;
            }
            break;
          }
          if (steuerzeichen(c))
            fehler(steuerzeichen_grund(c, z.felder.size()));
          feld += c;
          break;
        case zustand::nach_quote:
          if (c == sep_) {
            z.felder.push_back(std::move(feld));
            feld.clear();
            state = zustand::anfang;
          } else {
            fehler("Text nach dem schließenden Anführungszeichen" + spalte(z.felder.size()));
            feld += c;
          }
          break;
      }
    }
    laenge += bytes.size();
    // Outside quotes the line end closes the record and its last field: "a;b;" gives three fields,
    // the last one empty.
    if (state != zustand::gequotet) {
      z.felder.push_back(std::move(feld));
      z.zeilen = index + 1;
      break;
    }
    // A line break inside quotes: the value goes on in the next line,
    // within the bounds of a record.
    if (index + 1 >= static_cast<size_t>(max_satzzeilen) || laenge > max_satzlaenge || !mehr(index + 1) ||
        !vorrat_[index + 1].zu_lang.empty()) {
      // The record has no end: only its first line is dropped, and the
      // next line starts a record again.
      z.grund = "Anführungszeichen" + spalte(z.felder.size()) + " nicht geschlossen";
      z.zeilen = 1;
      break;
    }
    // From mehr() on, bytes may refer to freed memory, since adding a line can move the stored
    // ones; nothing down here may use it.
    feld += zeilenumbruch;
  }
  return z;
}

std::vector<std::string> trennleser::texte(const std::vector<std::string>& felder) const {
  // A record that is valid UTF-8 beyond ASCII was written as UTF-8; the
  // bytes of Windows-1252 text hardly ever are.
  bool utf8 = page_ == rtl::code_page::windows_1252 && utf8_;
  // Decided for the whole record, never field by field: one field that is not valid UTF-8 makes
  // all of them Windows-1252. "Müller" with the single byte FC is such a field. After a byte order
  // mark there is no such test.
  if (page_ == rtl::code_page::windows_1252 && !utf8_) {
    bool beyond = false, valid = true;
    for (const std::string& f : felder) {
      beyond = beyond || jenseits_ascii(f);
      valid = valid && rtl::utf8_valid(f);
    }
    utf8 = beyond && valid;
  }
  std::vector<std::string> result;
  for (const std::string& f : felder) result.push_back(utf8 ? f : rtl::to_utf8(f, page_));
  return result;
}

bool trennleser::naechster(datensatz& satz, abgelehnte_zeilen& abgelehnt) {
  for (;;) {
    if (!mehr(0)) return false;
    // Copied before the lines are erased, because the message and the record both need the number
    // of the first line.
    const long erste = vorrat_.front().nummer;
    if (!vorrat_.front().zu_lang.empty()) {
      abgelehnt.hinzu(erste, vorrat_.front().zu_lang);
      vorrat_.erase(vorrat_.begin());
      continue;
    }
    // Only an empty line between records is skipped; inside quotes it belongs to the value and
    // never gets here.
    if (vorrat_.front().bytes.empty()) {
      vorrat_.erase(vorrat_.begin());
      continue;
    }
    const zerlegung z = zerlegen();
    // At least one line goes on each pass, so the loop always advances. satz is written only on
    // success and keeps its old content when the file ends.
    vorrat_.erase(vorrat_.begin(), vorrat_.begin() + static_cast<std::ptrdiff_t>(z.zeilen));
    if (!z.grund.empty()) {
      abgelehnt.hinzu(erste, z.grund);
      continue;
    }
    satz.felder = texte(z.felder);
    satz.zeile = erste;
    satz.gequotet = z.gequotet;
    return true;
  }
}

std::optional<std::string> trennzeichen_finden(std::istream& in, std::string_view current, rtl::code_page page) {
  auto enough = [&](std::string_view choice) {
    const auto sep = trennzeichen(choice);
    if (!sep) return false;
    // Cleared first, because seekg does nothing on a stream in a failed state.
    in.clear();
    in.seekg(0);
    trennleser reader(in, *sep, page);
    abgelehnte_zeilen refused;
    // The very first record must be readable: a refusal before it rules the separator out. Four
    // separators make five fields, hence "more than" mindest_trenner.
    datensatz first;
    return reader.naechster(first, refused) && refused.anzahl() == 0 &&
           first.felder.size() > static_cast<size_t>(mindest_trenner);
  };
  // The current choice wins even if an offered one would fit too; an empty choice never matches.
  if (enough(current)) return std::string(current);
  for (const char* choice : trennzeichen_auswahl)
    if (enough(choice)) return std::string(choice);
  return std::nullopt;
}

std::string keine_spalten(std::istream& in, rtl::code_page page) {
  const std::string kopf = "Die Datei zeigt keine Spalten: ";
  in.clear();
  in.seekg(0);
  std::string anfang(max_zeilenlaenge, '\0');
  in.read(anfang.data(), static_cast<std::streamsize>(anfang.size()));
  // A file shorter than the buffer leaves read() in a failed state; gcount() gives the bytes
  // really read, and clear() below makes the stream usable again.
  anfang.resize(static_cast<size_t>(in.gcount()));
  // The reader ends lines at LF: a file of CR line ends is one line.
  if (anfang.find('\r') != std::string::npos && anfang.find('\n') == std::string::npos)
    return kopf + "Ihre Zeilen enden nur mit CR. Speichern Sie sie bitte mit den Zeilenenden CR LF oder LF.";
  in.clear();
  in.seekg(0);
  trennleser reader(in, '\t', page);
  abgelehnte_zeilen refused;
  datensatz first;
  const bool gelesen = reader.naechster(first, refused);
  // Refusals before the first readable record are the cause to report; erste() cannot be empty
  // here, as anzahl() is above 0.
  if (refused.anzahl() > 0 && (!gelesen || first.zeile > 1))
    return kopf + "Die erste Zeile kann nicht gelesen werden (" + refused.erste().front() +
           "). Ist die Datei eine Textdatei mit Trennzeichen?";
  std::string auswahl;
  for (const char* choice : trennzeichen_auswahl) auswahl += std::string(auswahl.empty() ? "" : " ") + choice;
  return kopf + "In der ersten Zeile steht keines der Trennzeichen " + auswahl + " mindestens " +
         std::to_string(mindest_trenner) + "-mal.";
}

std::vector<datensatz> erste_saetze(std::istream& in, char sep, rtl::code_page page, size_t count) {
  in.clear();
  in.seekg(0);
  trennleser reader(in, sep, page);
  // Refusals are collected only because the reader asks for a list, then dropped: the result
  // simply holds fewer records when the file ends early.
  abgelehnte_zeilen refused;
  std::vector<datensatz> records;
  datensatz record;
  while (records.size() < count && reader.naechster(record, refused)) records.push_back(record);
  return records;
}

std::string feld_geschuetzt(std::string_view value, char sep) {
  // A quote further inside needs no protection, since the reader takes it as an ordinary
  // character: a"b stays as it is, while "a becomes """a" and a;b, with ; as separator, becomes
  // "a;b".
  if (value.find(sep) == std::string_view::npos && !value.starts_with(quote) &&
      value.find_first_of("\r\n") == std::string_view::npos)
    return std::string(value);
  std::string field(1, quote);
  for (const char c : value) {
    if (c == quote) field += quote;
    field += c;
  }
  return field + quote;
}

}  // namespace masterdata
