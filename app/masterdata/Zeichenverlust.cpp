#include "app/masterdata/Zeichenverlust.h"

#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"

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

zeichenwarnung::zeichenwarnung(std::initializer_list<TDataSet*> tables, std::initializer_list<TDBMemo*> memos) {
  for (TDataSet* table : tables) {
    for (const auto& entry : table->Fields()) {
      TField* field = entry.get();
      if (!zeichensatzfeld(*field)) continue;
      felder_.push_back({table, field->FieldName(), field, field->OnSetText});
      // The default entry when the field has no event of its own: an empty
      // text clears the field.
      field->OnSetText = [vorher = field->OnSetText](TField& sender, const std::string& text) {
        warne(text);
        if (vorher) {
          vorher(sender, text);
        } else if (text.empty()) {
          sender.Clear();
        } else {
          sender.SetAsString(text);
        }
      };
    }
  }
  // A memo writes a memo field directly, past the entry event.
  for (TDBMemo* control : memos) {
    TFieldDataLink& link = control->DataLink();
    memos_.push_back({control, link.OnUpdateData});
    link.OnUpdateData = [control, vorher = link.OnUpdateData] {
      const TField* field = control->Field();
      if (field != nullptr && field->IsBlob() && zeichensatzfeld(*field)) warne(control->Text());
      if (vorher) vorher();
    };
  }
}

zeichenwarnung::~zeichenwarnung() {
  for (const memo& m : memos_) m.control->DataLink().OnUpdateData = m.vorher;
  // A field the table no longer has (its fields made anew) keeps nothing of
  // this.
  for (const feld& f : felder_)
    if (f.table->FindField(f.name) == f.field) f.field->OnSetText = f.vorher;
}

void zeichenwarnung::warne(std::string_view text) {
  if (const std::string note = zeichenverlust(text); !note.empty())
    MessageDlg(note + "\nSie werden als \"?\" gespeichert.", mtWarning, mbOK);
}

}  // namespace masterdata
