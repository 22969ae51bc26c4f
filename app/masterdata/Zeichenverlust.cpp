#include "app/masterdata/Zeichenverlust.h"

#include "platform/db/Field.h"
#include "platform/rtl/CodePage.h"

namespace masterdata {
namespace {

constexpr rtl::code_page tabellenzeichensatz = rtl::code_page::windows_1252;

}  // namespace

std::string zeichenverlust(std::string_view text) {
  const std::string fehlend = rtl::lacking_characters(text, tabellenzeichensatz);
  if (fehlend.empty()) return fehlend;
  std::string note = "Zeichen, die nicht gespeichert werden können:";
  size_t pos = 0;
  for (size_t n = 0; pos < fehlend.size(); ++n) {
    if (n == gezeigte_zeichen) return note + " …";
    const size_t start = pos;
    rtl::utf8_next(fehlend, pos);
    note += " " + fehlend.substr(start, pos - start);
  }
  return note;
}

bool zeichensatzfeld(const TField& field) {
  switch (field.DataType()) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
    case ftFmtMemo:
      return true;
    default:
      return false;
  }
}

void geschriebene_texte::setze(TField& field, std::string_view text) {
  field.SetAsString(text);
  if (zeichensatzfeld(field)) texte_ += text;
}

}  // namespace masterdata
