/*
 * Looks up an article by what is typed or scanned and hands its key to the form that opened the
 * picker. The search text is split into master and variant numbers, which move three tables to the
 * nearest records; the grids show these tables. BitBtn1Click then builds the key from where the
 * tables stand, not from the text, so a row chosen in a grid counts as well. The mode buttons
 * decide how the text is read and by which index the master table is searched.
 */
#include "app/mainwindow/E1_.h"

#include <cctype>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/B1_Ereignisse.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/mainwindow/PickerCaller.h"
#include "platform/rtl/Format.h"

TE1* E1 = nullptr;

namespace {

// Index names of the article master table.
constexpr const char* index_artikelnummer = "idxPrimaryKey";
constexpr const char* index_matchcode = "ART_ALPHA";

// Pads but does not cut: 7 becomes "0007", 12345 stays as it is.
std::string vierstellig(int n) {
  std::string text = std::to_string(n);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

int variante(const std::string& part) {
  int value = 0;
  return TryStrToInt(part, value) ? value : 0;
}

}  // namespace

std::string makeartikelnummer(const std::string& master, int v1, int v2) {
  return master + "*" + vierstellig(v1) + "*" + vierstellig(v2);
}

namespace {

bool separates(char c) { return c < '0' || c > '9'; }

// The last separator in text[0, end); npos when there is none.
std::size_t separator_before(const std::string& text, std::size_t end) {
  for (std::size_t i = end; i-- > 0;)
    if (separates(text[i])) return i;
  return std::string::npos;
}

// A variant group as four digits; more digits stay, a group that is no
// whole number (an empty one included) is 0000.
std::string variantengruppe(const std::string& group) {
  int value = 0;
  return TryStrToInt(group, value) && value >= 0 ? vierstellig(value) : "0000";
}

}  // namespace

// Works on the text from the right: "4711-2-15" gives "4711*0002*0015", and "4711-5" gives
// "4711*0000*0005", the single group being the second variant. An entry without a separator is all
// master, with both variants 0000.
std::string makeartikelnummer(const std::string& text) {
  std::string master = text, v1, v2;
  if (const std::size_t last = separator_before(text, text.size()); last != std::string::npos) {
    v2 = text.substr(last + 1);
    master = text.substr(0, last);
    if (const std::size_t second = separator_before(text, last); second != std::string::npos) {
      v1 = text.substr(second + 1, last - second - 1);
      master = text.substr(0, second);
    }
  }
  // Nothing was left of the second separator, or of the only one, so the text is split again at
  // its last separator alone: "-3-4" becomes "-3*0004*0000", and "-5" becomes "0*0005*0000". An
  // empty text ends as "0*0000*0000".
  if (master.empty()) {
    v2 = "0";
    v1.clear();
    const std::size_t last = separator_before(text, text.size());
    if (last != std::string::npos) {
      v1 = text.substr(last + 1);
      master = text.substr(0, last);
    }
    if (master.empty()) master = "0";
  }
  return master + "*" + variantengruppe(v1) + "*" + variantengruppe(v2);
}

namespace mainwindow {

// Unlike in makeartikelnummer, an empty master does not cause a second split: "-3-4" gives master
// "0" with variants 3 and 4. A single group is the second variant, so the numeric search reads
// "ab12-7" as "AB12", 0 and 7.
artikel_teile split_artikelnummer(const std::string& text, bool digits_only) {
  const auto separates = [digits_only](unsigned char c) {
    return digits_only ? !std::isdigit(c) : !(std::isdigit(c) || (std::isalpha(c) && c < 0x80));
  };
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::size_t last = [&] {
    for (std::size_t i = upper.size(); i-- > 0;)
      if (separates(upper[i])) return i;
    return std::string::npos;
  }();
  artikel_teile teile;
  if (last == std::string::npos) {
    teile.master = upper;
  } else {
    teile.v2 = variante(upper.substr(last + 1));
    std::size_t before = std::string::npos;
    for (std::size_t i = last; i-- > 0;)
      if (separates(upper[i])) {
        before = i;
        break;
      }
    if (before == std::string::npos) {
      teile.master = upper.substr(0, last);
    } else {
      teile.v1 = variante(upper.substr(before + 1, last - before - 1));
      teile.master = upper.substr(0, before);
    }
  }
  if (teile.master.empty()) teile.master = "0";
  return teile;
}

}  // namespace mainwindow

TE1::TE1() {
  SetName("E1");
  SetCaption("Artikel");
  SetClientSize(900, 420);
  DBGrid1.setParent(this);
  DBGrid2.setParent(this);
  DBGrid3.setParent(this);
  for (TDBGrid* grid : {&DBGrid1, &DBGrid2, &DBGrid3}) grid->SetOptions(dgRowSelect);
  if (B1) {
    DBGrid1.SetDataSource(&B1->ASTsource);
    DBGrid2.SetDataSource(&B1->AV1source);
    DBGrid3.SetDataSource(&B1->AV2source);
  }
  Panel1.setParent(this);
  Label1.setParent(&Panel1);
  Label1.setText("Suchen");
  Label1.setGeometry(8, 12, 50, 20);
  Edit1.setParent(&Panel1);
  Edit1.setGeometry(60, 10, 200, 22);
  Panel2.setParent(&Panel1);
  Panel2.setGeometry(268, 6, 260, 30);
  int x = 2;
  for (auto [button, text] : {std::pair{&Numerisch, "Numerisch"}, std::pair{&Alphabetisch, "Alphabetisch"},
                              std::pair{&Barcode, "Barcode"}}) {
    button->setParent(&Panel2);
    button->setText(text);
    button->setCheckable(true);
    button->setGeometry(x, 2, 84, 26);
    modes_.addButton(button);
    x += 86;
  }
  Numerisch.setChecked(true);
  BitBtn1.setParent(&Panel1);
  BitBtn1.setText("Übernehmen");
  BitBtn1.setDefault(true);
  BitBtn1.resize(100, 28);
  ApplyProgramLook();
  SetKeyPreview(true);

  connect(&modes_, &QButtonGroup::buttonClicked, this, [this] { ui::guarded([this] { ModeClick(); }); });
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  OnMessage(ZR_Barcode, [this](TMessage&) {
    // Clearing fires textChanged again, which Edit1Change ignores for an empty text, so the found
    // article stays current.
    Edit1.clear();
    Edit1.setFocus();
  });
}

void TE1::FormShow() {
  // The grids' visible widths, which the columns share, are known only now
  // that the window is shown.
  FormResize();
  Edit1.clear();
}

void TE1::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  // "Übernehmen" is the default button; with no cancel button of its own,
  // Escape leaves the picker taking nothing, as its close box does.
  if (key == Qt::Key_Escape) {
    key = 0;
    SetModalResult(mrCancel);
    return;
  }
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  // A zeroed key counts as handled, so the default button does not react to the same stroke a
  // second time.
  key = 0;
  BitBtn1.click();
}

void TE1::FormResize() {
  const int w = ClientWidth(), panel_height = 42, h = ClientHeight() - panel_height;
  Panel1.setGeometry(0, h, w, panel_height);
  const int left1 = gw(w, 10, 4), left2 = left1 + gw(w, 10, 3);
  DBGrid1.setGeometry(0, 0, left1, h);
  DBGrid2.setGeometry(left1, 0, left2 - left1, h);
  DBGrid3.setGeometry(left2, 0, w - left2, h);
  // Keeps the button at the right edge but not over Panel2: with Panel2 ending at 528, the button
  // stops at 534 in a window narrower than 640.
  BitBtn1.move(std::max(w - BitBtn1.width() - 6, Panel2.x() + Panel2.width() + 6), 7);
  const auto columns = [](TDBGrid& grid, const char* f1, const char* t1, const char* f2, const char* t2,
                          int denominator, int share1) {
    const int client = grid.View().viewport()->width();
    grid.SetColumns({TColumn{f1, t1, gw(client, denominator, share1), true, {}},
                     TColumn{f2, t2, gw(client, denominator, denominator - share1), true, {}}});
  };
  columns(DBGrid1, "Artikelnummer", "Artikel-Nr.", "Kurzbezeichnung", "Bezeichnung", 23, 5);
  columns(DBGrid2, "Nummer", "Nr", "Name", "V1", 25, 9);
  columns(DBGrid3, "Nummer", "Nr", "Name", "V2", 25, 9);
}

void TE1::ModeClick() {
  // The match code search passes its text to the same FindNearest as the number search, so the
  // index must fit the mode before anything is typed.
  B1->AST.SetIndexName(Alphabetisch.isChecked() ? index_matchcode : index_artikelnummer);
  Edit1.clear();
}

// FindNearest accepts a key that does not exist and stops at the next one, so the grids follow a
// number while it is still being typed. The variant tables are searched by master first, then by
// the variants.
void TE1::position(const mainwindow::artikel_teile& teile) {
  B1->AST.FindNearest({TVariant(teile.master)});
  B1->AV1.FindNearest({TVariant(teile.master), TVariant(teile.v1)});
  B1->AV2.FindNearest({TVariant(teile.master), TVariant(teile.v1), TVariant(teile.v2)});
}

void TE1::Edit1Change() {
  const std::string text = Edit1.text().toStdString();
  if (text.empty()) return;
  if (Numerisch.isChecked()) {
    position(mainwindow::split_artikelnummer(text, false));
  } else if (Alphabetisch.isChecked()) {
    B1->AST.FindNearest({TVariant(upstr(text))});
  } else {
    const std::string artikel = C1->findbarcode(text);
    if (artikel.empty()) return;
    position(mainwindow::split_artikelnummer(artikel, true));
    // Posted, not done at once: this code runs inside Edit1's own textChanged, and the field is
    // emptied after that has returned.
    PostMessage(this, ZR_Barcode);
  }
}

// Opens the record if it has to and sets the article. It does not post, so after success the
// record stays in edit or insert state.
void TE1::write_article(TDataSet& positions, const std::string& artikel, bool* keinvalidieren) {
  const bool editing = positions.State() == dsEdit || positions.State() == dsInsert;
  // An article the rules refuse (a temporary article declined) puts the
  // position back as it stood: a record the picker opened is cancelled,
  // one the user was editing gets its values back without the rules.
  std::vector<std::pair<TField*, TVariant>> before;
  // Taken before the assignment, as the rules it sets off may change other fields too. Fields of a
  // kind other than fkData, such as calculated ones, hold no stored value to give back.
  if (editing)
    for (int i = 0; i < positions.Fields().Count(); ++i)
      if (TField& field = positions.Fields()[i]; field.FieldKind() == fkData) before.emplace_back(&field, field.Value());
  if (!editing && positions.IsEmpty()) positions.Append();
  else if (!editing) positions.Edit();
  try {
    positions.FieldByName("Artikel").SetAsString(artikel);
  } catch (...) {
    if (!editing) {
      positions.Cancel();
    } else {
      data::flag_scope prices(B1->validiere);
      std::optional<data::flag_scope> article;
      // Optional, because stock lines come without such a guard; once engaged it lasts, like
      // prices, until the whole loop is done.
      if (keinvalidieren != nullptr) article.emplace(*keinvalidieren);
      for (auto& [field, value] : before) field->SetValue(value);
    }
    // Passed on so that BitBtn1Click stops before SetModalResult and the picker does not close as
    // if the article had been taken.
    throw;
  }
}

void TE1::BitBtn1Click() {
  const std::string master = B1->AST.FieldByName("Artikelnummer").AsString();
  const std::string artikel = makeartikelnummer(master, B1->AV1.FieldByName("Nummer").AsInteger(),
                                                B1->AV2.FieldByName("Nummer").AsInteger());
  using target = mainwindow::picker_caller::target;
  if (mainwindow::picker_caller* caller = mainwindow::caller_of(*this)) {
    const target where = caller->active_target();
    switch (where) {
      case target::sales_article:
      case target::purchase_article:
        if (where == target::sales_article) write_article(B1->VKPOS, artikel, &B1->VKkeinvalidieren);
        else write_article(B1->EKPOS, artikel, &B1->EKkeinvalidieren);
        B1->AEI.FindKey({TVariant(master), TVariant(artikel)});
        break;
      case target::stock_first_article:
      case target::stock_second_article:
        // A caller without a line table for this target gets nothing written, and the picker still
        // closes with mrOk.
        if (TDataSet* lines = caller->line_table(where)) write_article(*lines, artikel, nullptr);
        break;
      case target::article_list_button: B1->AEI.FindKey({TVariant(master), TVariant(artikel)}); break;
      default: break;
    }
  }
  SetModalResult(mrOk);
}
