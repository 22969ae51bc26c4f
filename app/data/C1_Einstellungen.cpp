// The settings store of TC1: dated rows of EINSTELLUNGEN (company) and EUD
// (workstation). The value valid on a day is the row of the number with the
// latest "Ab" not after that day; composite values are cut into parts by
// their tags.

#include <optional>
#include <string_view>

#include "app/data/C1_.h"
#include "app/data/SettingsNumbers.h"
#include "platform/rtl/Format.h"

namespace {

// Letterhead modes of the print defaults: pre-printed paper to the standard
// letterhead; the low byte of a document's option word.
constexpr int kBriefboegen = 1, kStandardbriefkopf = 3, kModusTeil = 256;

// Dates before this day stand for now.
const TDateTime earliest_setting_date = EncodeDate(1950, 1, 1);

TDateTime effective(TDateTime ab) { return ab < earliest_setting_date ? Now() : ab; }

// A part of a composite value: the text between the first start tag and the
// first end tag. An empty start tag is the value's start; an empty end tag
// its end; a fallback end tag serves when the value lacks the end tag.
struct part_tags {
  int unterart;
  std::string_view start;
  std::string_view end;
  std::string_view fallback_end_to_rest;
};

constexpr part_tags parts[] = {
    {1, "L", "T", ""},  {2, "T", "W", ""},   {3, "W", "H", ""},           {4, "H", "A", "H"},
    {5, "", "[NR]", ""}, {6, "[NR]", "[GUELTIG]", ""}, {7, "[GUELTIG]", "", ""}, {8, "A", "B", ""},
    {9, "B", "Z", ""},  {10, "Z", "", ""},  {11, "Ö", "S", ""},          {12, "S", "A", ""},
    {13, "A", "P", ""}, {14, "P", "F", ""}, {15, "F", "K", ""},          {16, "K", "O", ""},
    {17, "O", "E", ""}, {21, "A", "B", ""}, {22, "B", "C", ""},          {23, "C", "D", ""},
    {24, "D", "E", ""}, {25, "E", "F", ""}, {26, "F", "G", ""},          {27, "G", "H", ""},
    {28, "H", "I", ""}, {29, "I", "J", ""}};

const part_tags* find_part(int unterart) {
  for (const part_tags& part : parts)
    if (part.unterart == unterart) return &part;
  return nullptr;
}

bool is_card_part(int unterart) { return unterart >= 5 && unterart <= 7; }

std::string cut_part(const std::string& value, const part_tags& part) {
  size_t start = 0;
  if (!part.start.empty()) {
    const size_t at = value.find(part.start);
    if (at != std::string::npos) start = at + part.start.size();
  }
  if (part.end.empty()) return value.substr(start);
  size_t end = value.find(part.end);
  if (end == std::string::npos && !part.fallback_end_to_rest.empty()) return value.substr(start);
  if (end == std::string::npos || end < start) return std::string();
  return value.substr(start, end - start);
}

std::optional<int> integer_part(const std::string& text) {
  int value = 0;
  if (text.empty() || !TryStrToInt(text, value)) return std::nullopt;
  return value;
}

}  // namespace

TVDRTable& TC1::settings_table(int art) {
  return data::home_of_setting(art) == data::setting_home::workstation ? EUD : EINSTELLUNGEN;
}

// Key search for the number, then forward while the rows start on or before
// the day; the last row taken is the valid one, and the table is left on it.
bool TC1::find_valid(TVDRTable& table, int art, TDateTime ab) {
  ab = effective(ab);
  if (!table.FindKey({TVariant(art)})) return false;
  std::optional<TBookmark> valid;
  while (!table.Eof() && table.FieldByName("Art").AsInteger() == art &&
         table.FieldByName("Ab").AsDateTime() <= ab) {
    valid = table.GetBookmark();
    table.Next();
  }
  if (!valid) return false;
  table.GotoBookmark(*valid);
  return true;
}

int TC1::geteinstellung(int art, TDateTime ab) {
  if (!find_valid(EINSTELLUNGEN, art, ab)) return 0;
  int value = 0;
  return TryStrToInt(EINSTELLUNGEN.FieldByName("Wert").AsString(), value) ? value : 0;
}

std::string TC1::geteinstellungstr(int art, int unterart, TDateTime ab) {
  TVDRTable& table = settings_table(art);
  if (!find_valid(table, art, ab)) return std::string();
  const std::string value = table.FieldByName("Wert").AsString();
  const part_tags* part = find_part(unterart);
  if (value.empty() || !part) return value;
  if (is_card_part(unterart) && &table == &EUD) return value;
  return cut_part(value, *part);
}

void TC1::geteinstellunggraphic(int art, TDateTime ab, TVariant::Bytes& p) {
  if (!find_valid(EINSTELLUNGEN, art, ab)) return;
  const TField& feld = EINSTELLUNGEN.FieldByName("Feld");
  if (!feld.IsNull()) p = feld.AsBytes();
}

// Positions on the row a write goes to, in edit or insert state: the row of
// that day, or without a day (ab below 1) the number's oldest row.
void TC1::seek_row_for_write(TVDRTable& table, int art, TDateTime ab) {
  const bool dated = ab >= 1;
  const std::vector<TVariant> key =
      dated ? std::vector<TVariant>{TVariant(art), TVariant::FromDateTime(DateOf(ab))} : std::vector<TVariant>{TVariant(art)};
  if (table.FindKey(key)) {
    table.Edit();
    return;
  }
  table.Append();
  table.FieldByName("Art").SetAsInteger(art);
  table.FieldByName("Ab").SetAsDateTime(dated ? DateOf(ab) : Date());
}

void TC1::seteinstellung(int art, TDateTime ab, const std::string& wert, const std::string& beschreibung) {
  TVDRTable& table = settings_table(art);
  seek_row_for_write(table, art, ab);
  table.FieldByName("Wert").SetAsString(wert);
  if (!beschreibung.empty()) table.FieldByName("Inhalt").SetAsString(beschreibung);
  table.Post();
}

void TC1::seteinstellungGraphic(int art, TDateTime ab, const TVariant::Bytes* p, const std::string& beschreibung) {
  seek_row_for_write(EINSTELLUNGEN, art, ab);
  if (p) EINSTELLUNGEN.FieldByName("Feld").SetAsBytes(*p);
  if (!beschreibung.empty()) EINSTELLUNGEN.FieldByName("Inhalt").SetAsString(beschreibung);
  EINSTELLUNGEN.Post();
}

void TC1::getStandard(int art, int& eroeffnung, int& schluss, int& anlage, int& positionen, int& formular,
                      int& kopien, int& offset) {
  int* const values[] = {&eroeffnung, &schluss, &anlage, &positionen, &formular, &kopien, &offset};
  const int defaults[] = {0, 0, 0, 0, kStandardbriefkopf, 1, 0};
  for (int i = 0; i < 7; ++i)
    *values[i] = integer_part(geteinstellungstr(art, 11 + i, 0)).value_or(defaults[i]);
  // A default that names no letterhead (stored before there was a choice,
  // or by a kind that keeps only its offset) opens on the standard one.
  const int modus = formular % kModusTeil;
  if (modus < kBriefboegen || modus > kStandardbriefkopf) formular += kStandardbriefkopf - modus;
}

void TC1::setStandard(int art, int eroeffnung, int schluss, int anlage, int positionen, int formular, int kopien,
                      int offset) {
  const std::string value = "Ö" + IntToStr(eroeffnung) + "S" + IntToStr(schluss) + "A" + IntToStr(anlage) + "P" +
                            IntToStr(positionen) + "F" + IntToStr(formular) + "K" + IntToStr(kopien) + "O" +
                            IntToStr(offset) + "E";
  seteinstellung(art, 0, value, "");
}

int TC1::getOffset(int art) { return integer_part(geteinstellungstr(art, 17, 0)).value_or(0); }

int TC1::getKopien(int art) { return integer_part(geteinstellungstr(art, 16, 0)).value_or(1); }

double TC1::wf(TDateTime d, std::string& name) {
  const std::string value = geteinstellungstr(data::currency_setting, 0, effective(d));
  if (value.empty()) {
    name = "€";
    return data::euro_per_dm;
  }
  return data::currency_of(value, name);
}
