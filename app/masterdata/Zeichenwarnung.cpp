/*
 * Puts a warning in front of the entry events of code-page fields and the update events of memos,
 * and hands the former handlers back at the end. Both ways meet in warne, which only tells: the
 * text goes on to the field whatever it found.
 */
#include "app/masterdata/Zeichenwarnung.h"

#include "app/masterdata/Zeichenverlust.h"
#include "platform/db/DB.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Dialogs.h"

namespace masterdata {

zeichenwarnung::zeichenwarnung(std::initializer_list<TDataSet*> tables, std::initializer_list<TDBMemo*> memos) {
  for (TDataSet* table : tables) {
    for (const auto& entry : table->Fields()) {
      TField* field = entry.get();
      if (!zeichensatzfeld(*field)) continue;
      felder_.push_back({table, field->FieldName(), field, field->OnSetText});
      // The former handler is captured by value, since this assignment overwrites its slot. Where
      // there was none, SetTextDefault has to take the text over, or the entry would be dropped.
      field->OnSetText = [vorher = field->OnSetText](TField& sender, const std::string& text) {
        warne(text);
        if (vorher)
          vorher(sender, text);
        else
          sender.SetTextDefault(text);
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
  // Restored without a check, so the memos must outlive this object.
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
