/*
 * Runs the stock-taking dialog as two stacked panels, the counting sheet and the stored
 * stock-takings, and switches between them. Text scanned into Edit1 positions the shared sheet
 * TMP_DINV, the grid then takes the count, and Tab leads back to Edit1 for the next scan. Handlers
 * that search, print or store the sheet first post a pending edit, so a count still being typed is
 * included. The datasets belong to B1 and A25DataModule, and the form hooks an event of B1's
 * DINV_ST, so the destructor has to undo these ties.
 */
#include "app/purchasing/A25_.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/mainwindow/E1_.h"
#include "app/mainwindow/Spaltentitel.h"
#include "app/purchasing/A25DataModule_.h"
#include "app/report/DocumentOutput.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Messages.h"

namespace {

constexpr int kKorrespondenzdrucker = 1;
// Indexed by the enum reihenfolge, whose values are also the ids of the order buttons:
// nach_barcode = 2 picks "BC". Enum, button texts and this array have to keep the same order.
constexpr const char* kOrderIndex[] = {"", "LS", "BC"};
// Zero-based position of IstBestand in the column list of size_columns. It has to follow when a
// column is added or moved before it.
constexpr int kIstBestandSpalte = 6;

}  // namespace

// The widgets are members and Qt children of the panels at once. The header declares the panels
// before them, so the children are destroyed first and unregister from their parent, and no panel
// deletes a member.
TA25::TA25()
    : Panels(this),
      Label1(&Panel1),
      Edit1(&Panel1),
      DBGrid1(&GridOrPreview),
      RW(nullptr),
      BitBtn1(&Panel1),
      BitBtn2(&Panel1),
      BitBtn3(&Panel1),
      Label2(&Panel2),
      Label3(&Panel2),
      Label4(&Panel2),
      DBText1(&Panel2),
      DBText2(&Panel2),
      DBText3(&Panel2),
      DBNavigator1(&Panel2),
      DBGrid2(&Panel2),
      BitBtn4(&Panel2),
      BitBtn5(&Panel2) {
  build();
  connect_controls();
}

TA25::~TA25() {
  DetachFromControls();
  DBGrid1.SetDataSource(nullptr);
  DBGrid2.SetDataSource(nullptr);
  DBNavigator1.SetDataSource(nullptr);
  for (TDBText* t : {&DBText1, &DBText2, &DBText3}) t->SetDataSource(nullptr);
  // The handler installed in FormCreate captures this form. Left in place, an insert after the
  // form is gone would call into a destroyed object.
  if (B1 != nullptr) B1->DINV_ST.BeforeInsert = old_before_insert_;
  // QScrollArea takes ownership of the widget set on it, but RW is a member of the form. Taking it
  // back leaves one owner.
  PreviewBox.takeWidget();
}

void TA25::build() {
  SetName("A25");
  SetCaption("Inventur");
  SetClientSize(900, 560);

  Label1.setText("Barcodeeingabe");
  Label1.setBuddy(&Edit1);
  auto* order_box = new QGroupBox("Reihenfolge", &Panel1);
  auto* order_row = new QHBoxLayout(order_box);
  auto* group = new QButtonGroup(this);
  const char* names[] = {"Artikel", "Lagerstelle", "Barcode"};
  // The index is text position, button id and enum value in one, so idClicked can hand its id to
  // ReihenfolgeClick unchanged.
  for (int i = 0; i < 3; ++i) {
    Reihenfolge[i].setText(names[i]);
    order_row->addWidget(&Reihenfolge[i]);
    group->addButton(&Reihenfolge[i], i);
  }
  Reihenfolge[nach_artikel].setChecked(true);
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { ui::guarded([&] { ReihenfolgeClick(id); }); });
  RW.setVisible(true);
  PreviewBox.setWidget(&RW);
  GridOrPreview.addWidget(&DBGrid1);
  GridOrPreview.addWidget(&PreviewBox);
  GridOrPreview.setCurrentWidget(&DBGrid1);
  BitBtn1.setText("Erfassungsliste");
  BitBtn2.setText("Erfassung abbrechen");
  BitBtn3.setText("Inventar speichern");
  auto* top = new QHBoxLayout();
  top->addWidget(&Label1);
  top->addWidget(&Edit1, 1);
  top->addWidget(order_box);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(&BitBtn1);
  buttons->addStretch();
  buttons->addWidget(&BitBtn2);
  buttons->addWidget(&BitBtn3);
  auto* counting = new QVBoxLayout(&Panel1);
  counting->addLayout(top);
  counting->addWidget(&GridOrPreview, 1);
  counting->addLayout(buttons);

  Label2.setText("Inventar Nr.");
  Label3.setText("Datum");
  Label4.setText("Lagerwert");
  // One bit per button. Insert stays visible because FormCreate turns it into the start of a new
  // counting.
  DBNavigator1.SetVisibleButtons((1u << nbFirst) | (1u << nbPrior) | (1u << nbNext) | (1u << nbLast) |
                                 (1u << nbInsert) | (1u << nbDelete));
  DBNavigator1.ConfirmDelete = false;
  DBGrid2.SetOptions(0);
  BitBtn4.setText("Inventar");
  BitBtn5.setText("Schliessen");
  auto* head = new QHBoxLayout();
  head->addWidget(&Label2);
  head->addWidget(&DBText1);
  head->addWidget(&Label3);
  head->addWidget(&DBText2);
  head->addStretch();
  head->addWidget(&DBNavigator1);
  auto* foot = new QHBoxLayout();
  foot->addWidget(&Label4);
  foot->addWidget(&DBText3);
  foot->addStretch();
  foot->addWidget(&BitBtn4);
  foot->addWidget(&BitBtn5);
  auto* stored = new QVBoxLayout(&Panel2);
  stored->addLayout(head);
  stored->addWidget(&DBGrid2, 1);
  stored->addLayout(foot);

  Panels.addWidget(&Panel1);
  Panels.addWidget(&Panel2);
  auto* main = new QVBoxLayout(this);
  main->addWidget(&Panels);
}

void TA25::connect_controls() {
  // fn is captured by value because the returned lambda outlives this call.
  auto guarded = [](auto fn) { return [fn] { ui::guarded(fn); }; };
  connect(&Edit1, &QLineEdit::editingFinished, this, guarded([this] { Edit1Exit(); }));
  connect(&BitBtn1, &QPushButton::clicked, this, guarded([this] { BitBtn1Click(); }));
  connect(&BitBtn2, &QPushButton::clicked, this, guarded([this] { BitBtn2Click(); }));
  connect(&BitBtn3, &QPushButton::clicked, this, guarded([this] { BitBtn3Click(); }));
  connect(&BitBtn4, &QPushButton::clicked, this, guarded([this] { BitBtn4Click(); }));
  connect(&BitBtn5, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  DBGrid1.View().installEventFilter(this);
  // The grid takes its size from the form's layout after the form's own
  // resize, so its columns follow the grid's resize.
  DBGrid1.View().viewport()->installEventFilter(this);
}

void TA25::FormCreate() {
  ApplyProgramLook();
  C1->getsetprinter(kKorrespondenzdrucker, "");
  if (A25DataModule != nullptr) DBGrid1.SetDataSource(&A25DataModule->TMP_DINVsource);
  DBGrid2.SetDataSource(&B1->DINVsource);
  DBGrid2.SetColumns({{"Artikel", "Artikel", 160, true, {}},
                      {"Bestand", "Bestand", 90, true, {}},
                      {"EWert", "Wert / Einheit", 110, true, {}},
                      {"GWert", "Gesamtwert", 110, true, {}}});
  DBNavigator1.SetDataSource(&B1->DINV_STsource);
  const std::pair<TDBText*, const char*> fields[] = {{&DBText1, "Nr"}, {&DBText2, "Datum"}, {&DBText3, "GWert"}};
  for (const auto& [text, field] : fields) {
    text->SetDataSource(&B1->DINV_STsource);
    text->SetDataField(field);
  }
  // The navigator's insert starts a new counting instead of a row.
  old_before_insert_ = B1->DINV_ST.BeforeInsert;
  // Abort has to stay last: it leaves the handler and cancels the insert, so nothing after it
  // would run.
  B1->DINV_ST.BeforeInsert = [this](TDataSet&) {
    new_counting();
    Abort();
  };
  size_columns();
  show_counting();
}

void TA25::size_columns() {
  const int w = DBGrid1.width();
  // Shares of 44 of the width less 14 pixels once the grid is wide enough.
  auto share = [w](int parts) { return w > 400 ? (w - 14) * parts / 44 : 64; };
  // The parts 4, 8, 6, 11, 5, 5 and 5 add up to 44. A grid 894 pixels wide has 880 to share, 20
  // per part, so Artikel gets 160 and Bezeichnung 220. At 400 pixels or less each column gets 64.
  std::vector<TColumn> columns{{"Lagerstelle", "Lagerstelle", share(4), false, {}},
                               {"Artikel", "Artikel", share(8), true, {}},
                               {"Barcode", "Barcode", share(6), true, {}},
                               {"Bez", "Bezeichnung", share(11), true, {}},
                               {"SollBestand", "Sollbestand", share(5), true, {}},
                               {"EWert", "Wert / Einheit", share(5), false, {}},
                               {"IstBestand", "Istbestand", share(5), false, {}}};
  mainwindow::titel_schuetzen(DBGrid1, columns);
  DBGrid1.SetColumns(std::move(columns));
}

void TA25::FormResize() { size_columns(); }

bool TA25::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid1.View().viewport() && event->type() == QEvent::Resize) size_columns();
  // Scan, count, Tab: from the count the focus goes back to the scanner's field.
  if (watched == &DBGrid1.View() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only the plain Tab on the count column is taken over; Shift+Tab and the other columns keep
    // the grid's own handling.
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier) &&
        DBGrid1.SelectedIndex() == kIstBestandSpalte) {
      // Saves the typed count before the focus leaves the row.
      if (A25DataModule != nullptr && A25DataModule->TMP_DINV.State() != dsBrowse) A25DataModule->TMP_DINV.Post();
      Edit1.setFocus();
      // Reports the key as handled, otherwise the grid would act on the Tab too and move its own
      // cell.
      return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

void TA25::show_counting() {
  GridOrPreview.setCurrentWidget(&DBGrid1);
  Panels.setCurrentWidget(&Panel1);
}

void TA25::show_stored() { Panels.setCurrentWidget(&Panel2); }

void TA25::new_counting() {
  if (A25DataModule != nullptr) A25DataModule->makeTMP_DINV();
  show_counting();
}

void TA25::apply_order() {
  if (A25DataModule == nullptr) return;
  // order_ is a safe index here because ReihenfolgeClick drops any id outside 0 to 2 before
  // storing it.
  A25DataModule->TMP_DINV.SetIndexName(kOrderIndex[order_]);
}

void TA25::ReihenfolgeClick(int order) {
  if (order < nach_artikel || order > nach_barcode) return;
  order_ = order;
  apply_order();
}

void TA25::Edit1Exit() {
  const std::string text = Edit1.text().toStdString();
  if (text.empty() || A25DataModule == nullptr) return;
  TVDRTable& sheet = A25DataModule->TMP_DINV;
  if (sheet.State() != dsBrowse) sheet.Post();
  // The barcode is tried first, without regard to case. Only on a miss is the text turned into an
  // article number by makeartikelnummer and searched exactly.
  bool found = sheet.Locate("Barcode", TVariant(text), {loCaseInsensitive});
  if (!found) found = sheet.Locate("Artikel", TVariant(makeartikelnummer(text)), {});
  // Set again after the searches, hit or miss, so the sheet is left in the order chosen by the
  // user.
  apply_order();
  // On a miss the text stays in the field for correction and the grid is left alone.
  if (!found) return;
  // Cleared before the focus moves: losing the focus can emit editingFinished again, and the empty
  // text then ends that second call at once.
  Edit1.clear();
  // Keeps the row the view stands on after the search and changes only the column; without a
  // current cell it falls back to row 0.
  const QModelIndex current = DBGrid1.View().currentIndex();
  if (QAbstractItemModel* model = DBGrid1.View().model(); model != nullptr)
    DBGrid1.View().setCurrentIndex(model->index(current.isValid() ? current.row() : 0, kIstBestandSpalte));
  DBGrid1.View().setFocus();
}

bool TA25::print_dialog() {
  // Reset before the dialog, so a cancelled dialog does not leave an earlier number of copies on
  // the printer.
  print::SystemPrinter::instance().set_copies(1);
  int copies = 1;
  if (C1->drnf()) {
    PrintDialog1.Copies = 1;
    if (!report::run_printer_dialog(PrintDialog1)) return false;
    copies = PrintDialog1.Copies;
  }
  // Overrides the dialog: with 3 copies chosen and nureinekopie() true, one is printed.
  if (nureinekopie()) copies = 1;
  print::SystemPrinter::instance().set_copies(copies);
  return true;
}

// Prints the list twice, first into the preview, which stays visible behind the print dialog, then
// to the printer if the dialog is accepted.
void TA25::BitBtn1Click() {
  if (A25DataModule == nullptr) return;
  TVDRTable& sheet = A25DataModule->TMP_DINV;
  if (sheet.State() != dsBrowse) sheet.Post();
  RW.Destination = dPreview;
  printinvliste();
  // The scroll area does not resize its widget by default, so RW takes its size itself once the
  // preview is made.
  RW.resize(RW.sizeHint());
  GridOrPreview.setCurrentWidget(&PreviewBox);
  // Brings the grid back and enables the button on each way out: cancelled dialog, finished print
  // or exception.
  struct hide_preview {
    TA25& form;
    ~hide_preview() {
      form.GridOrPreview.setCurrentWidget(&form.DBGrid1);
      form.BitBtn1.setEnabled(true);
    }
  } hide{*this};
  if (!print_dialog()) return;
  BitBtn1.setEnabled(false);
  RW.Destination = dPrinter;
  printinvliste();
}

void TA25::BitBtn2Click() {
  TVDRTable& stored = B1->DINV_ST;
  stored.Refresh();
  // Without a stored stock-taking there is nothing to go back to, so cancelling closes the form;
  // otherwise the last one is shown.
  if (stored.IsEmpty()) {
    SetModalResult(mrCancel);
    return;
  }
  stored.Last();
  show_stored();
}

void TA25::BitBtn3Click() {
  if (A25DataModule == nullptr) return;
  TVDRTable& sheet = A25DataModule->TMP_DINV;
  if (sheet.State() != dsBrowse) sheet.Post();
  if (sheet.IsEmpty()) return;
  TStringList lines;
  // The loop runs to the end of the sheet. The bookmark restores the user's row, and the disabled
  // controls keep the grid from following the walk.
  const TBookmark at = sheet.GetBookmark();
  sheet.DisableControls();
  // One line per article in the order Artikel, EWert, IstBestand: article A100 with value 2 and
  // count 7 becomes "A100;2;7".
  for (sheet.First(); !sheet.Eof(); sheet.Next())
    lines.Add(sheet.FieldByName("Artikel").AsString() + ";" + FloatToStr(sheet.FieldByName("EWert").AsFloat()) + ";" +
              FloatToStr(sheet.FieldByName("IstBestand").AsFloat()));
  sheet.GotoBookmark(at);
  sheet.EnableControls();
  // Taken before storing, because the growth of the record count is the only sign used here that a
  // stock-taking was added. From 12 to 13 the stored panel opens; if it stays at 12 the counting
  // panel remains.
  const int before = B1->DINV_ST.RecordCount();
  C1->storeInv(lines);
  B1->DINV_ST.Refresh();
  B1->DINV.Refresh();
  B1->DINV_ST.Last();
  if (B1->DINV_ST.RecordCount() > before) show_stored();
}

void TA25::BitBtn4Click() {
  if (B1->DINV_ST.IsEmpty()) return;
  if (!print_dialog()) return;
  BitBtn4.setEnabled(false);
  // Enables the button again even if printing throws.
  struct enable_again {
    QPushButton& button;
    ~enable_again() { button.setEnabled(true); }
  } again{BitBtn4};
  RW.Destination = dPrinter;
  printinventar();
}
