// Data-aware controls: each shows one field of the current record of a
// data source and writes what the user entered back into that field, as
// text through the field's OnSetText, when the control is left or Enter is
// pressed. Typing starts the edit of the dataset (when the source allows
// it); Escape drops the entry and shows the field again. An error while
// writing (EAbort included) keeps the focus in the control.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/db/Variant.h"

// The link of a control to one field.
class TFieldDataLink : public TDataLink {
 public:
  TField* Field() const { return field_; }
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string name);
  // The field can take a value now (link and field not read-only).
  bool CanModify() const;
  // Starts the edit of the dataset; false when the field cannot change.
  bool Edit();
  // The control holds an entry not yet written.
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Forgets the control's entry and shows the field again.
  void Reset() { RecordChanged(nullptr); }

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  std::string field_name_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

namespace ui {

// What the single-field controls share: the link, and the walk of writing
// the entry when the control is left.
class FieldControl {
 public:
  explicit FieldControl(QWidget& widget);
  virtual ~FieldControl() = default;

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  const std::string& DataField() const { return link_.FieldName(); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  TField* Field() const { return link_.Field(); }
  bool ReadOnly() const { return link_.ReadOnly(); }
  void SetReadOnly(bool read_only) { link_.SetReadOnly(read_only); }
  TFieldDataLink& DataLink() { return link_; }

  // Shows the field of the active record again (the repeating-panel grid
  // uses it to draw the rows that are not current).
  virtual void ShowField() = 0;

 protected:
  // Writes a pending entry into the field; on an error the control keeps
  // the focus and the error is shown. True when nothing went wrong.
  bool WriteEntry();
  // Starts editing the field; a dataset that refuses (or fails) keeps its
  // record, the refusal is shown as a handler's error, and false comes back.
  bool StartEdit();
  // Enter, Escape and keys that change the text; true when handled.
  bool HandleKey(int key, bool changes_text);
  // The control has the focus, or is where it goes back to once its window
  // is active again (a message box over it): it shows the entry text.
  bool Focused() const { return widget_.hasFocus() || widget_.window()->focusWidget() == &widget_; }
  // Entering and leaving between the controls of a window; a window that
  // merely loses the focus to another (a message box) is no leaving.
  static bool MovesWithinWindow(const QFocusEvent& event);
  // Shows the edit text on entering; writes the entry on leaving.
  void Entered(const QFocusEvent& event);
  void Left(const QFocusEvent& event);

  TFieldDataLink link_;
  // Set while the control shows a field, so that its change signals are
  // not taken for the user's entry.
  bool loading_ = false;

 private:
  QWidget& widget_;
};

}  // namespace ui

class TDBEdit : public QLineEdit, public ui::FieldControl {
 public:
  explicit TDBEdit(QWidget* parent = nullptr);
  void ShowField() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// Shows the field's display text; takes no entry.
class TDBText : public QLabel, public ui::FieldControl {
 public:
  explicit TDBText(QWidget* parent = nullptr);
  void ShowField() override;
};

// Multi-line text; Enter starts a new line, lines are stored with CR LF.
class TDBMemo : public QPlainTextEdit, public ui::FieldControl {
 public:
  explicit TDBMemo(QWidget* parent = nullptr);
  void ShowField() override;
  std::string Text() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class TDBCheckBox : public QCheckBox, public ui::FieldControl {
 public:
  explicit TDBCheckBox(QWidget* parent = nullptr);
  void ShowField() override;
  // For text fields: ";"-separated texts that mean checked / unchecked;
  // the first one is written.
  std::string ValueChecked = "True";
  std::string ValueUnchecked = "False";

 protected:
  // A click turns the box from what it showed when it was pressed.
  void nextCheckState() override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::optional<bool> shown_at_press_;
};

// Text entry with a list of choices (editable) or a choice only.
class TDBComboBox : public QComboBox, public ui::FieldControl {
 public:
  enum TComboBoxStyle { csDropDown, csDropDownList };

  explicit TDBComboBox(QWidget* parent = nullptr);
  void ShowField() override;
  void SetStyle(TComboBoxStyle style);
  void SetItems(const std::vector<std::string>& items);
  std::string Text() const;

  // After the user chose an entry of the list.
  std::function<void()> OnClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Chosen(int index);
};

// Chooses the key of a record of another dataset (ListSource) by the text
// of its ListField; the field takes the KeyField value.
class TDBLookupComboBox : public QComboBox, public ui::FieldControl {
 public:
  explicit TDBLookupComboBox(QWidget* parent = nullptr);
  ~TDBLookupComboBox() override;
  void ShowField() override;

  void SetListSource(TDataSource* source);
  void SetKeyField(std::string name);
  void SetListField(std::string name);
  TVariant KeyValue() const;
  // Reads the list again from the list dataset.
  void RefreshList();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  class ListLink;

  void Chosen(int index);

  std::unique_ptr<ListLink> list_link_;
  std::string key_field_;
  std::string list_field_;
  std::vector<TVariant> keys_;
};

// A choice among captions, each standing for a stored value (the captions
// themselves when no values are given).
class TDBRadioGroup : public QGroupBox, public ui::FieldControl {
 public:
  explicit TDBRadioGroup(QWidget* parent = nullptr);
  void ShowField() override;
  void SetItems(const std::vector<std::string>& captions,
                const std::vector<std::string>& values = {});
  int ItemIndex() const;
  // The stored value of the chosen entry, empty when none is chosen.
  std::string Value() const;
  QRadioButton& Button(int index) { return *buttons_.at(static_cast<size_t>(index)); }

  // After the user chose an entry.
  std::function<void()> OnClick;

 private:
  void Chosen(int index);
  std::string ValueOf(int index) const;

  std::vector<QRadioButton*> buttons_;
  std::vector<std::string> values_;
  QButtonGroup group_;
};

enum TNavigateBtn {
  nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh
};
using TButtonSet = unsigned;
constexpr TButtonSet NavButton(TNavigateBtn button) { return 1u << button; }
constexpr TButtonSet kAllNavButtons = (1u << (nbRefresh + 1)) - 1;

// Buttons that move through a dataset and edit it; each button is enabled
// only when its action makes sense in the dataset's state.
class TDBNavigator : public QWidget {
 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  void SetDataSource(TDataSource* source);
  void SetVisibleButtons(TButtonSet buttons);
  // Delete asks "Datensatz löschen?" first.
  bool ConfirmDelete = true;
  QPushButton& Button(TNavigateBtn button) { return *buttons_[button]; }
  void BtnClick(TNavigateBtn button);

 private:
  class Link;

  void UpdateButtons();

  std::unique_ptr<Link> link_;
  std::vector<QPushButton*> buttons_;
};
