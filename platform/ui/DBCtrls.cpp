/*
 * Binds Qt widgets to dataset fields through FieldControl and its TFieldDataLink. Stored data
 * reaches the widget when the link calls OnDataChange, which runs ShowField; an entry goes back
 * when the link was marked modified and UpdateData calls OnUpdateData. The shared key and focus
 * handling starts the dataset's edit before a key changes the widget and writes the entry when the
 * focus moves on within the window. TDBLookupComboBox adds a second link for the dataset that
 * fills its list, and TDBNavigator uses a plain link to steer a dataset and enable its buttons.
 */
#include "platform/ui/DBCtrls.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

QString qs(const std::string& text) {
  // The size is passed along, so a text with a zero byte inside is converted whole.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string us(const QString& text) { return text.toUtf8().toStdString(); }

bool is_text_field(const TField& field) {
  return field.DataType() == ftString || field.DataType() == ftWideString ||
         field.DataType() == ftFixedChar;
}

// Tells whether a key would alter the text, so that HandleKey starts an edit for it. Backspace and
// Delete carry no printable text and are named by key; paste and cut are matched as key sequences.
// Arrow keys or Ctrl+C give false and leave the dataset in browse state.
bool changes_text(const QKeyEvent& event) {
  const QString text = event.text();
  return (!text.isEmpty() && text.front().isPrint()) || event.key() == Qt::Key_Backspace ||
         event.key() == Qt::Key_Delete || event.matches(QKeySequence::Paste) ||
         event.matches(QKeySequence::Cut);
}

// The caption a person reads beside the control, else the field's name.
std::string caption_of(const QWidget& control, const TField& field) {
  // Labels are searched in the whole window, since the label need not share the control's parent.
  // The mnemonic sign and one trailing colon are removed, so "&Name:" yields "Name"; a label that
  // ends up empty is passed over.
  for (const QLabel* label : control.window()->findChildren<QLabel*>()) {
    if (label->buddy() != &control) continue;
    QString text = label->text().remove('&').trimmed();
    if (text.endsWith(':')) text.chop(1);
    if (!text.isEmpty()) return us(text);
  }
  return field.DisplayName();
}

// An entry the field cannot take, told in German with what to type.
std::string conversion_message(const std::string& typed, const TField& field, const std::string& caption) {
  const std::string entry = "„" + typed + "“";
  const std::string where = " im Feld „" + caption + "“";
  // A type without a case here gets the wording for decimal numbers at the end.
  switch (field.DataType()) {
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
      return entry + " ist kein gültiges Datum. Bitte geben Sie" + where + " ein Datum wie 31.12.2026 ein.";
    case ftTime:
      return entry + " ist keine gültige Uhrzeit. Bitte geben Sie" + where + " eine Uhrzeit wie 14:30 ein.";
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
      return entry + " ist keine ganze Zahl. Bitte geben Sie" + where + " eine ganze Zahl ein.";
    case ftBoolean:
      return entry + " ist weder Ja noch Nein. Bitte wählen Sie" + where + " Ja oder Nein.";
    default:
      return entry + " ist keine gültige Zahl. Bitte geben Sie" + where + " eine Zahl wie 12,50 ein.";
  }
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. With "\n" replaced by "\r\n", "a\nb" is hit at 1
  // and searched on from 3; resuming at 1 would find the new "\n" again without end.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------- TFieldDataLink

void TFieldDataLink::SetFieldName(std::string name) {
  field_name_ = std::move(name);
  UpdateField();
}

// Looks the field up anew, as the old pointer may belong to a closed or changed layout. A pending
// entry is forgotten, not written. The editing state is reported before the data, so the widget
// has its read-only state when it shows the value.
void TFieldDataLink::UpdateField() {
  field_ = Active() && !field_name_.empty() ? DataSet()->FindField(field_name_) : nullptr;
  modified_ = false;
  if (OnEditingChange) OnEditingChange();
  if (OnDataChange) OnDataChange();
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && field_ != nullptr && field_->CanModify();
}

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record, so it concerns this link too. Other fields' changes
  // are ignored and leave a pending entry alone; a change that does concern the link replaces the
  // entry and clears its mark.
  if (field != nullptr && field != field_) return;
  if (OnDataChange) OnDataChange();
  modified_ = false;
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  // If OnUpdateData throws, modified_ stays true and the entry is still pending when WriteEntry
  // handles the error. The field check here is what lets the OnUpdateData handlers use Field()
  // without testing it.
  if (field_ != nullptr && OnUpdateData) OnUpdateData();
  modified_ = false;
}

// ------------------------------------------------------------ FieldControl

namespace ui {

FieldControl::FieldControl(QWidget& widget) : widget_(widget) {}

// Returns true when the link took the entry or had none pending. Every failure is reported to the
// user here and gives false, so callers must not show the stored value again themselves.
bool FieldControl::WriteEntry() {
  // The user corrects the entry where it was made; with stored, the field
  // shows its stored value there again, as an entry, selected.
  auto back_to_entry = [this](bool stored) {
    QWidget* widget = &widget_;
    // Queued instead of done at once, because WriteEntry may be running inside the very focus
    // change that leaves this widget. With the widget as context, the call is dropped if the
    // widget is destroyed first.
    QTimer::singleShot(0, widget, [this, widget, stored] {
      widget->setFocus(Qt::OtherFocusReason);
      if (stored) ShowField();
      if (auto* edit = dynamic_cast<QLineEdit*>(widget)) edit->selectAll();
    });
  };
  try {
    link_.UpdateRecord();
    return true;
  } catch (const EConvertError&) {
    const TField* field = Field();
    const auto* edit = dynamic_cast<const QLineEdit*>(&widget_);
    back_to_entry(field != nullptr && edit != nullptr);
    // The tailored message needs a typed text and a field. Widgets that are not line edits, such
    // as the memo and the combo boxes, take the general error handler and keep their content.
    if (field == nullptr || edit == nullptr) {
      Application->HandleException(std::current_exception());
      return false;
    }
    // The message must be composed before Reset, which puts the stored value in place of the typed
    // text quoted here.
    const std::string message = conversion_message(us(edit->text()), *field, caption_of(widget_, *field));
    // The refused text goes and the stored value shows again before the
    // message does: work that runs while the message waits (a refresh or
    // post of the record, posted when the control was left) finds no entry
    // to refuse a second time.
    link_.Reset();
    MessageDlg(message, mtError, mbOK, 0);
    return false;
  } catch (...) {
    // Other errors keep the typed text: there is no Reset, and the queued step merely returns the
    // focus and selects the text of a line edit.
    back_to_entry(false);
    Application->HandleException(std::current_exception());
    return false;
  }
}

bool FieldControl::StartEdit() {
  try {
    return link_.Edit();
  } catch (...) {
    // A refused edit (the dataset's rules said no, or asked and heard
    // "Nein") leaves the field as stored; the key or choice is dropped.
    Application->HandleException(std::current_exception());
    ShowField();
    return false;
  }
}

// Returns true when the key is used up and must not reach the Qt widget. Escape is used up just
// while an entry is pending; otherwise it passes on to the widget. Enter is used up even if
// writing fails, since WriteEntry has reported that.
bool FieldControl::HandleKey(int key, bool changes) {
  switch (key) {
    case Qt::Key_Escape:
      if (!link_.IsModified()) return false;
      link_.Reset();
      if (auto* edit = dynamic_cast<QLineEdit*>(&widget_)) edit->selectAll();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Reset after a successful write shows the value as the field now holds it, which may differ
      // from what was typed.
      if (WriteEntry()) link_.Reset();
      return true;
    default:
      // A field that cannot change swallows the key.
      return changes && !StartEdit();
  }
}

// Switching to another window or opening a popup such as a context menu takes the focus only for a
// while. Treating that as leaving would write, and perhaps refuse, a half-typed entry.
bool FieldControl::MovesWithinWindow(const QFocusEvent& event) {
  return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

void FieldControl::Entered(const QFocusEvent& event) {
  // Reset shows the value in its form for editing. A pending entry is left alone, because Reset
  // would discard it.
  if (MovesWithinWindow(event) && !link_.IsModified()) link_.Reset();
}

void FieldControl::Left(const QFocusEvent& event) {
  if (!MovesWithinWindow(event)) return;
  if (WriteEntry()) link_.Reset();
}

}  // namespace ui

// ----------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), ui::FieldControl(static_cast<QWidget&>(*this)) {
  // Read-only until the dataset is in edit state; OnEditingChange lifts it during HandleKey,
  // before the same key reaches QLineEdit.
  setReadOnly(true);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnEditingChange = [this] { setReadOnly(!link_.Editing()); };
  link_.OnUpdateData = [this] { Field()->SetText(us(text())); };
  // textEdited reports user input but not setText, so ShowField cannot mark the link modified.
  connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
}

void TDBEdit::ShowField() {
  loading_ = true;
  if (const TField* field = Field()) {
    // Setting an equal length or text would lose the cursor and the selection.
    const int max_length = is_text_field(*field) ? field->Size() : 32767;
    // The limit comes before the text, since QLineEdit cuts a text to its current limit: 30
    // characters set under an old limit of 10 would lose 20.
    if (max_length != maxLength()) setMaxLength(max_length);
    // The choice depends on the focus, which is why Entered and Left both call Reset: it runs
    // ShowField again and switches between the two forms.
    const QString shown = qs(Focused() && link_.CanModify() ? field->Text() : field->DisplayText());
    if (shown != text()) setText(shown);
  } else if (!text().isEmpty()) {
    setText(QString());
  }
  loading_ = false;
}

void TDBEdit::keyPressEvent(QKeyEvent* event) {
  // Kept from before HandleKey, because starting the edit can run ShowField and change the text;
  // the comparison below detects that.
  const QString shown = text();
  if (HandleKey(event->key(), changes_text(*event))) {
    event->accept();
    return;
  }
  // A key that started the edit of a new record brought its preset into the
  // field: the key replaces it, as it would have replaced nothing.
  if (changes_text(*event) && text() != shown) selectAll();
  QLineEdit::keyPressEvent(event);
}

void TDBEdit::focusInEvent(QFocusEvent* event) {
  // The edit text first (a price shows without its currency), then the
  // line edit's own entering, which selects the whole text for Tab: what
  // is typed then replaces it.
  Entered(*event);
  QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  Left(*event);
}

// ----------------------------------------------------------------- TDBText

TDBText::TDBText(QWidget* parent) : QLabel(parent), ui::FieldControl(static_cast<QWidget&>(*this)) {
  // This control shows the field and takes no entry, so no editing or update handler is set.
  link_.OnDataChange = [this] { ShowField(); };
}

void TDBText::ShowField() {
  setText(Field() != nullptr ? qs(Field()->DisplayText()) : QString());
}

// ----------------------------------------------------------------- TDBMemo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), ui::FieldControl(static_cast<QWidget&>(*this)) {
  setReadOnly(true);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnEditingChange = [this] { setReadOnly(!link_.Editing()); };
  link_.OnUpdateData = [this] {
    if (Field()->IsBlob()) {
      Field()->SetAsString(Text());
    } else {
      Field()->SetText(Text());
    }
  };
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // Unlike QLineEdit::textEdited, textChanged also fires for setPlainText. Without the loading_
    // test, showing a record would count as an entry and be written back.
    if (!loading_) link_.Modified();
  });
}

// The field holds lines ended by CR LF, the widget by LF. A stored "a\r\nb" shows as "a\nb" and is
// written as "a\r\nb" again; ShowField does the reverse step.
std::string TDBMemo::Text() const { return replace_all(us(toPlainText()), "\n", "\r\n"); }

void TDBMemo::ShowField() {
  loading_ = true;
  const TField* field = Field();
  const std::string text =
      field == nullptr ? std::string() : (field->IsBlob() ? field->AsString() : field->Text());
  const QString shown = qs(replace_all(text, "\r\n", "\n"));
  // Setting an equal text would move the cursor to the start and clear the undo history.
  if (shown != toPlainText()) setPlainText(shown);
  loading_ = false;
}

void TDBMemo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Enter starts a new line here; it is an entry like any other key.
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // Enter is passed as key 0, so that HandleKey does not write the entry but takes its default
  // branch and starts the edit.
  if (HandleKey(enter ? 0 : key, enter || changes_text(*event))) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  Left(*event);
}

// ------------------------------------------------------------- TDBCheckBox

namespace {

// Compares without ASCII case against the parts between semicolons. For "Ja;J;1" and "j", the part
// 0 to 2 fails and the part 3 to 4 matches. At the last part end is npos, and substr cuts the
// oversized length to the rest. An empty list has one empty part, which matches an empty text.
bool in_list(const std::string& list, const std::string& text) {
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    if (SameText(std::string_view(list).substr(start, end - start), text)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// Without a semicolon find gives npos and the whole list is returned.
std::string first_of(const std::string& list) { return list.substr(0, list.find(';')); }

}  // namespace

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), ui::FieldControl(static_cast<QWidget&>(*this)) {
  link_.OnDataChange = [this] { ShowField(); };
  connect(this, &QAbstractButton::pressed, this, [this] { shown_at_press_ = isChecked(); });
  link_.OnUpdateData = [this] {
    if (Field()->DataType() == ftBoolean) {
      Field()->SetAsBoolean(isChecked());
    } else {
      // Several spellings are accepted on reading, but the first is written: with "Ja;J;1" a
      // checked box stores "Ja", even if the record held "1".
      Field()->SetText(first_of(isChecked() ? ValueChecked : ValueUnchecked));
    }
  };
}

void TDBCheckBox::ShowField() {
  const TField* field = Field();
  bool checked = false;
  // A null or missing field shows as unchecked, the same as a value that is not in ValueChecked.
  if (field != nullptr && !field->IsNull()) {
    checked = field->DataType() == ftBoolean ? field->AsBoolean()
                                             : in_list(ValueChecked, field->AsString());
  }
  setChecked(checked);
}

void TDBCheckBox::nextCheckState() {
  // Work that ran between press and release (a form's rule setting this
  // field once the focus left another control for the box) must not turn
  // the person's click around: the box takes the other state than the one
  // the person clicked on.
  const bool wanted = !shown_at_press_.value_or(isChecked());
  // Cleared before a refused edit can return, so that a later click does not use an old press.
  // Example: pressed while unchecked, then a rule checks the box; wanted is still true and the box
  // stays checked.
  shown_at_press_.reset();
  if (!StartEdit()) return;
  // Set after StartEdit, which may have shown the stored value again. setChecked does not mark the
  // link, so Modified follows by hand.
  setChecked(wanted);
  link_.Modified();
}

void TDBCheckBox::focusOutEvent(QFocusEvent* event) {
  QCheckBox::focusOutEvent(event);
  Left(*event);
}

// ------------------------------------------------------------- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), ui::FieldControl(static_cast<QWidget&>(*this)) {
  SetStyle(csDropDown);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { Field()->SetText(Text()); };
  connect(this, &QComboBox::activated, this, [this](int index) { Chosen(index); });
}

void TDBComboBox::SetStyle(TComboBoxStyle style) {
  setEditable(style == csDropDown);
  if (lineEdit() != nullptr) {
    // Qt creates the line edit when the box becomes editable and deletes it when it no longer is,
    // so the connection is made here and not once in the constructor.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { link_.Modified(); });
  }
  ShowField();
}

void TDBComboBox::SetItems(const std::vector<std::string>& items) {
  loading_ = true;
  clear();
  for (const std::string& item : items) addItem(qs(item));
  loading_ = false;
  // Filling an empty fixed list makes Qt select its first item; this puts the field's value back.
  ShowField();
}

std::string TDBComboBox::Text() const { return us(currentText()); }

void TDBComboBox::ShowField() {
  loading_ = true;
  const QString text = Field() != nullptr ? qs(Field()->Text()) : QString();
  if (isEditable()) {
    setEditText(text);
  } else {
    // A value missing from the items gives -1, which shows an empty box instead of a wrong choice.
    // The field itself is untouched.
    setCurrentIndex(findText(text));
  }
  loading_ = false;
}

void TDBComboBox::Chosen(int index) {
  // Starting the edit shows the field again; the choice is put back.
  const QString chosen = isEditable() ? currentText() : QString();
  if (!StartEdit()) {
    ShowField();
    return;
  }
  loading_ = true;
  if (isEditable()) {
    setEditText(chosen);
  } else {
    setCurrentIndex(index);
  }
  loading_ = false;
  // The choice is pending from here and reaches the field through OnUpdateData, so code in OnClick
  // should not count on the field holding it yet.
  link_.Modified();
  if (OnClick) ui::guarded(OnClick);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
  // On a fixed list these keys change the choice, so the edit must start first; if it is refused,
  // the key is swallowed before the selection moves.
  const bool opens_list = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
  if (HandleKey(event->key(), changes_text(*event) || (opens_list && !isEditable()))) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  Left(*event);
}

// ------------------------------------------------------- TDBLookupComboBox

class TDBLookupComboBox::ListLink : public TDataLink {
 public:
  explicit ListLink(TDBLookupComboBox& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { owner_.RefreshList(); }
  void DataSetChanged() override { owner_.RefreshList(); }
  void LayoutChanged() override { owner_.RefreshList(); }

 private:
  TDBLookupComboBox& owner_;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), ui::FieldControl(static_cast<QWidget&>(*this)), list_link_(std::make_unique<ListLink>(*this)) {
  link_.OnDataChange = [this] { ShowField(); };
  connect(this, &QComboBox::activated, this, [this](int index) { Chosen(index); });
}

TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetListSource(TDataSource* source) { list_link_->SetDataSource(source); }

void TDBLookupComboBox::SetKeyField(std::string name) {
  key_field_ = std::move(name);
  RefreshList();
}

void TDBLookupComboBox::SetListField(std::string name) {
  list_field_ = std::move(name);
  RefreshList();
}

// Rebuilds the items by walking the list dataset once, then selects the item for the field's
// current value. If the list is closed or either field is not found, the box stays empty. Item i
// and keys_[i] belong to the same record, so both must be filled in step.
void TDBLookupComboBox::RefreshList() {
  // The walk below moves the dataset this box listens to; events arriving meanwhile must not start
  // a second rebuild.
  if (loading_) return;
  loading_ = true;
  clear();
  keys_.clear();
  TDataSet* list = list_link_->DataSet();
  TField* key = list != nullptr && list_link_->Active() ? list->FindField(key_field_) : nullptr;
  TField* shown = list != nullptr && list_link_->Active() ? list->FindField(list_field_) : nullptr;
  if (key != nullptr && shown != nullptr) {
    // The list dataset's own position and controls stay as they were.
    const TBookmark position = list->GetBookmark();
    list->DisableControls();
    try {
      for (list->First(); !list->Eof(); list->Next()) {
        keys_.push_back(key->Value());
        addItem(qs(shown->DisplayText()));
      }
      // An empty bookmark means there is no position to return to.
      if (!position.empty()) list->GotoBookmark(position);
    } catch (...) {
      // DisableControls needs its matching EnableControls on this way out too, or the list's other
      // controls would stay frozen; a loading_ left true would block later rebuilds.
      list->EnableControls();
      loading_ = false;
      throw;
    }
    // Called while loading_ is still true, so a notification sent now does not rebuild the list
    // again.
    list->EnableControls();
  }
  loading_ = false;
  ShowField();
}

TVariant TDBLookupComboBox::KeyValue() const {
  const int index = currentIndex();
  return index >= 0 && index < static_cast<int>(keys_.size()) ? keys_[static_cast<size_t>(index)]
                                                              : TVariant();
}

void TDBLookupComboBox::ShowField() {
  // Stays -1, an empty box, for a null field or a key the list lacks. With duplicate keys the
  // first one is shown.
  int index = -1;
  if (Field() != nullptr && !Field()->IsNull()) {
    const TVariant value = Field()->Value();
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == value) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  setCurrentIndex(index);
}

void TDBLookupComboBox::Chosen(int index) {
  if (index < 0 || index >= static_cast<int>(keys_.size()) || !StartEdit()) {
    ShowField();
    return;
  }
  // The key goes straight into the field, without Modified and OnUpdateData, so leaving the box
  // has no entry to write. The index passed in is used, since StartEdit may have changed the shown
  // one.
  ui::guarded([&] { Field()->SetValue(keys_[static_cast<size_t>(index)]); });
}

void TDBLookupComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  Left(*event);
}

// ----------------------------------------------------------- TDBRadioGroup

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : QGroupBox(parent), ui::FieldControl(static_cast<QWidget&>(*this)) {
  group_.setExclusive(true);
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { Field()->SetText(Value()); };
  connect(&group_, &QButtonGroup::idClicked, this, [this](int id) { Chosen(id); });
}

void TDBRadioGroup::SetItems(const std::vector<std::string>& captions,
                             const std::vector<std::string>& values) {
  for (QRadioButton* button : buttons_) {
    group_.removeButton(button);
    // Taken out of the box at once but deleted later, because this may run from a handler of that
    // button's own click.
    button->setParent(nullptr);
    button->deleteLater();
  }
  buttons_.clear();
  values_ = values;
  // A widget can hold just one layout, so a second call reuses the first.
  auto* layout = this->layout() != nullptr ? this->layout() : new QVBoxLayout(this);
  for (size_t i = 0; i < captions.size(); ++i) {
    auto* button = new QRadioButton(qs(captions[i]), this);  // owned by the group box
    layout->addWidget(button);
    // The id equals the position in buttons_, which ItemIndex, ValueOf and Chosen rely on.
    group_.addButton(button, static_cast<int>(i));
    buttons_.push_back(button);
  }
  ShowField();
}

int TDBRadioGroup::ItemIndex() const { return group_.checkedId(); }

// Values may be fewer than captions; the rest use their caption. With captions "Herr", "Frau" and
// the single value "H", index 0 gives "H" and index 1 "Frau". No selection, -1, gives an empty
// text.
std::string TDBRadioGroup::ValueOf(int index) const {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return {};
  if (index < static_cast<int>(values_.size())) return values_[static_cast<size_t>(index)];
  return us(buttons_[static_cast<size_t>(index)]->text());
}

std::string TDBRadioGroup::Value() const { return ValueOf(ItemIndex()); }

void TDBRadioGroup::ShowField() {
  const std::string text = Field() != nullptr ? Field()->Text() : std::string();
  int found = -1;
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    // No break here, so of several equal values the last is selected. No match leaves -1 and all
    // buttons are unchecked below.
    if (ValueOf(i) == text) found = i;
  }
  // An exclusive group cannot uncheck its last button by itself.
  group_.setExclusive(false);
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    buttons_[static_cast<size_t>(i)]->setChecked(i == found);
  }
  group_.setExclusive(true);
}

void TDBRadioGroup::Chosen(int index) {
  if (!StartEdit()) {
    ShowField();
    return;
  }
  // Starting the edit may have shown the stored value again and moved the mark, so the clicked
  // button is checked once more.
  buttons_[static_cast<size_t>(index)]->setChecked(true);
  link_.Modified();
  // The choice counts at once, as the forms read the field in OnClick.
  if (WriteEntry() && OnClick) ui::guarded(OnClick);
}

// ------------------------------------------------------------ TDBNavigator

class TDBNavigator::Link : public TDataLink {
 public:
  explicit Link(TDBNavigator& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { owner_.UpdateButtons(); }
  void DataSetChanged() override { owner_.UpdateButtons(); }
  void EditingChanged() override { owner_.UpdateButtons(); }

 private:
  TDBNavigator& owner_;
};

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<Link>(*this)) {
  struct Face {
    const char* text;
    const char* hint;
  };
  // The order must match TNavigateBtn, as the loop turns the position into the button code and
  // UpdateButtons indexes buttons_ by it.
  static constexpr Face kFaces[] = {
      {"|◀", "Erster Datensatz"},     {"◀", "Vorheriger Datensatz"},
      {"▶", "Nächster Datensatz"},    {"▶|", "Letzter Datensatz"},
      {"+", "Datensatz einfügen"},    {"−", "Datensatz löschen"},
      {"▲", "Datensatz bearbeiten"},  {"✓", "Bearbeitung speichern"},
      {"✗", "Bearbeitung abbrechen"}, {"↻", "Daten aktualisieren"},
  };
  auto* layout = new QHBoxLayout(this);  // owned by the navigator
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i <= nbRefresh; ++i) {
    auto* button = new QPushButton(QString::fromUtf8(kFaces[i].text), this);
    button->setToolTip(QString::fromUtf8(kFaces[i].hint));
    // The control being edited keeps the focus, as with the original buttons.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this,
            [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TButtonSet buttons) {
  // Bit i stands for button i: a mask of 0x41 has bits 0 and 6 and leaves "|◀" and "▲" visible.
  for (int i = 0; i <= nbRefresh; ++i) buttons_[i]->setVisible((buttons & (1u << i)) != 0);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  TDataSet* ds = link_->DataSet();
  // A click can still arrive without an open dataset, for instance through code calling it
  // directly.
  if (ds == nullptr || !link_->Active()) return;
  ui::guarded([&] {
    switch (button) {
      case nbFirst: ds->First(); break;
      case nbPrior: ds->Prior(); break;
      case nbNext: ds->Next(); break;
      case nbLast: ds->Last(); break;
      case nbInsert: ds->Insert(); break;
      case nbDelete:
        if (!ConfirmDelete ||
            MessageDlg("Datensatz löschen?", mtConfirmation, mbOKCancel) != mrCancel) {
          ds->Delete();
        }
        break;
      case nbEdit: ds->Edit(); break;
      case nbPost: ds->Post(); break;
      case nbCancel: ds->Cancel(); break;
      case nbRefresh: ds->Refresh(); break;
    }
  });
}

// Runs on each event of the link and after a change of source. Without an open dataset all flags
// are false, which disables every button.
void TDBNavigator::UpdateButtons() {
  TDataSet* ds = link_->DataSet();
  const bool active = ds != nullptr && link_->Active();
  const bool up = active && !ds->Bof();
  const bool down = active && !ds->Eof();
  const bool can_modify = active && ds->CanModify();
  const bool editing = active && link_->Editing();
  buttons_[nbFirst]->setEnabled(up);
  buttons_[nbPrior]->setEnabled(up);
  buttons_[nbNext]->setEnabled(down);
  buttons_[nbLast]->setEnabled(down);
  buttons_[nbInsert]->setEnabled(can_modify);
  // An empty dataset is at its start and end at once and has nothing to delete. The check of
  // can_modify comes first and keeps ds from being used when null.
  buttons_[nbDelete]->setEnabled(can_modify && !(ds->Bof() && ds->Eof()));
  buttons_[nbEdit]->setEnabled(can_modify && !editing);
  buttons_[nbPost]->setEnabled(can_modify && editing);
  buttons_[nbCancel]->setEnabled(can_modify && editing);
  // Refreshing is blocked during an edit; the user has to save or cancel first.
  buttons_[nbRefresh]->setEnabled(active && !editing);
}
