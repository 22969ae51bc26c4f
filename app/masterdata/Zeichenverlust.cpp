/*
 * Words the note on characters a code-page field would lose and gathers one record's texts for it;
 * the field's data type alone decides whether a text counts.
 */
#include "app/masterdata/Zeichenverlust.h"

#include "app/data/D1_.h"
#include "platform/db/Field.h"

namespace masterdata {

std::string zeichenverlust(std::string_view text) {
  const std::string fehlend = fehlende_zeichen(text);
  return fehlend.empty() ? fehlend : "Zeichen, die nicht gespeichert werden können:" + fehlend;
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
  // Collects the text as given, not read back from field.
  if (zeichensatzfeld(field)) texte_ += text;
}

}  // namespace masterdata
