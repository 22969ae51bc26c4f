/*
 * Shows a sheet of labels as a preview and prints it by the same routine. The typed fields pass
 * through bogen() into the label writer LW, which draws into RW, and etikett() is called for each
 * selected list entry and copy. Changes to the fields, the list or the outline box lead back to
 * printlabels(). Printing switches the destination of RW for one run of printlabels() and, if that
 * succeeds, stores the label at which the next print starts.
 */
#include "app/masterdata/Etikettenfenster.h"

#include <QApplication>
#include <QIntValidator>
#include <QRegularExpressionValidator>

#include "app/data/C1_.h"
#include "app/masterdata/Bedienung.h"
#include "app/report/DocumentOutput.h"
#include "app/report/HeldOutput.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"

using masterdata::bogen_felder;
using masterdata::etiketten_bogen;

namespace {

constexpr int kPanelBreite = 300;
constexpr const char* kNichtGedruckt = "Die Etiketten wurden nicht gedruckt: ";
// The order is that of the input fields: the first nine match bogen_felder, the tenth is the
// number of copies per entry.
constexpr const char* kBeschriftungen[] = {"Spalten",     "Zeilen", "Oberer Rand", "Linker Rand", "Breite",
                                           "Höhe",        "Oberer Rand", "Linker Rand", "Ab Etikett", "Anzahl"};

// The hourglass while labels are laid out.
struct sanduhr {
  // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
  // gives it on every way out, and a copy would restore once too often.
  sanduhr() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~sanduhr() { QApplication::restoreOverrideCursor(); }
  sanduhr(const sanduhr&) = delete;
  sanduhr& operator=(const sanduhr&) = delete;
};

}  // namespace

etiketten_fenster::etiketten_fenster(const char* name, const char* caption, const char* umriss) : RW(nullptr) {
  SetName(name);
  SetCaption(caption);
  SetClientSize(900, 600);
  build(umriss);
  LW.SetMeasure(uMM);
  LW.SetLabelFont(print::Font{"Arial", 8});
  LW.Output = &RW;
  ApplyProgramLook();
}

// The scroll area owns the widget it was given and would delete RW, which is a member of this
// form. Taking it back leaves its destruction to the form.
etiketten_fenster::~etiketten_fenster() { ScrollBox1.takeWidget(); }

void etiketten_fenster::build(const char* umriss) {
  Panel1.setParent(this);
  const std::pair<QGroupBox*, const char*> gruppen[] = {{&GroupBox1, "Bogen (Maße in Zehntel-MM)"},
                                                        {&GroupBox2, "Etikett (Maße in Zehntel-MM)"},
                                                        {&GroupBox3, "Druck"}};
  int y = 4;
  for (int g = 0; g < 3; ++g) {
    QGroupBox& box = *gruppen[g].first;
    box.setParent(&Panel1);
    box.setTitle(QString::fromUtf8(gruppen[g].second));
    const int felder = g < 2 ? 4 : 2;
    box.setGeometry(4, y, kPanelBreite - 8, 22 + felder * 26);
    for (int i = 0; i < felder; ++i) {
      // The groups hold 4, 4 and 2 fields, so the running index goes from 0 to 9; the second field
      // of the third group is 2 * 4 + 1 = 9, the copies.
      const int n = g * 4 + i;
      Beschriftung[n].setParent(&box);
      Beschriftung[n].setText(QString::fromUtf8(kBeschriftungen[n]));
      Beschriftung[n].setGeometry(8, 20 + i * 26, 120, 22);
      // The buddy is what fokus_bei_klick() sends the focus to; without it a click on the caption
      // does nothing.
      Beschriftung[n].setBuddy(&EditAlign[n]);
      masterdata::fokus_bei_klick(Beschriftung[n]);
      EditAlign[n].setParent(&box);
      EditAlign[n].setGeometry(140, 20 + i * 26, 80, 22);
      // Digits only: lengths are whole tenths of a millimetre.
      EditAlign[n].setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &EditAlign[n]));
      connect(&EditAlign[n], &QLineEdit::textChanged, this, [this] { ui::guarded([this] { EditAlign1Change(); }); });
    }
    y += box.height() + 4;
  }
  CheckBox1.setParent(&Panel1);
  CheckBox1.setText(QString::fromUtf8(umriss));
  CheckBox1.setChecked(true);
  CheckBox1.setGeometry(8, y, kPanelBreite - 16, 22);
  connect(&CheckBox1, &QCheckBox::toggled, this, [this] { ui::guarded([this] { CheckBox1Click(); }); });
  y += 26;
  extras_.setParent(&Panel1);
  extras_.setGeometry(0, y, kPanelBreite, 100);
  liste_.setParent(&Panel1);
  liste_.setSelectionMode(QAbstractItemView::MultiSelection);
  connect(&liste_, &QListWidget::itemSelectionChanged, this, [this] { ui::guarded([this] { ListBox1Click(); }); });
  BitBtn20.setParent(&Panel1);
  BitBtn20.setText("Drucken");
  BitBtn20.setEnabled(false);
  connect(&BitBtn20, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn20Click(); }); });
  ScrollBox1.setParent(this);
  ScrollBox1.setWidget(&RW);
  ScrollBox1.setBackgroundRole(QPalette::Dark);
  masterdata::rad_zwanzigstel(ScrollBox1);
}

void etiketten_fenster::FormResize() {
  const int w = ClientWidth(), h = ClientHeight();
  Panel1.setGeometry(0, 0, kPanelBreite, h);
  const int oben = extras_.geometry().bottom() + 4;
  // The list takes the panel's height less 16 pixels below the controls.
  liste_.setGeometry(8, oben, kPanelBreite - 16, std::max(h - oben - 16 - 36, 40));
  // In a window 600 high the button runs from 556 to 584, and the list above it ends at 548.
  BitBtn20.setGeometry(8, h - 16 - 28, 120, 28);
  ScrollBox1.setGeometry(kPanelBreite, 0, std::max(w - kPanelBreite, 40), h);
}

void etiketten_fenster::setze_feld(int n, const std::string& text) {
  // Fields are counted from 1 here and in feld(); at() throws for a number outside the ten fields.
  EditAlign.at(static_cast<size_t>(n - 1)).setText(QString::fromStdString(text));
}

std::string etiketten_fenster::feld(int n) const {
  return EditAlign.at(static_cast<size_t>(n - 1)).text().toStdString();
}

etiketten_bogen etiketten_fenster::bogen() const {
  bogen_felder felder;
  for (int n = 1; n <= 9; ++n) felder[static_cast<size_t>(n - 1)] = feld(n);
  return masterdata::lies_bogen(felder, vorgabe());
}

// An empty field counts as one copy, but a typed 0 stays 0 and lays out no label.
int etiketten_fenster::anzahl() const { return masterdata::ziffern(feld(10)).value_or(1); }

std::vector<std::string> etiketten_fenster::ausgewaehlt() const {
  std::vector<std::string> eintraege;
  // Entries come in the order of the list, not in the order they were clicked, so the labels
  // follow the list too.
  for (int row = 0; row < liste_.count(); ++row)
    if (liste_.item(row)->isSelected()) eintraege.push_back(liste_.item(row)->text().toStdString());
  return eintraege;
}

// Lays out the whole sheet anew from the current fields and selection. It serves preview and print
// alike, as only the destination set on RW differs.
void etiketten_fenster::printlabels() {
  BitBtn20.setEnabled(false);
  const sanduhr warten;
  const etiketten_bogen b = bogen();
  LW.Columns = b.spalten;
  LW.Rows = b.zeilen;
  LW.TopMargin = static_cast<float>(b.oben);
  LW.LeftMargin = static_cast<float>(b.links);
  LW.Width = static_cast<float>(b.breite);
  LW.Height = static_cast<float>(b.hoehe);
  LW.TopOffset = static_cast<float>(b.etikett_oben);
  LW.LeftOffset = static_cast<float>(b.etikett_links);
  LW.StartLabel = b.ab;
  LW.Gridlines = CheckBox1.isChecked();
  const int kopien = anzahl();
  LW.StartLabels();
  bool erstes = true;
  for (const std::string& eintrag : ausgewaehlt()) {
    for (int k = 0; k < kopien; ++k) {
      // Moves on between labels only, not before the first or after the last: two entries with
      // three copies make six labels and five moves.
      if (!erstes) LW.NextLabel();
      erstes = false;
      etikett(eintrag);
    }
  }
  LW.EndLabels();
  // The scroll area takes its range from the size of RW, so RW has to grow or shrink with the
  // page. Without a page image it keeps its size.
  if (const QImage* seite = RW.PageBitMap(); seite != nullptr) RW.resize(seite->size());
  BitBtn20.setEnabled(!liste_.selectedItems().isEmpty());
}

void etiketten_fenster::EditAlign1Change() {
  // While gesperrt is set, several fields can be filled without each textChanged laying out the
  // sheet again.
  if (!gesperrt) printlabels();
}

void etiketten_fenster::ListBox1Click() {
  BitBtn20.setEnabled(!liste_.selectedItems().isEmpty());
  if (list_rendert()) printlabels();
}

void etiketten_fenster::CheckBox1Click() {
  LW.Gridlines = CheckBox1.isChecked();
  if (list_rendert()) printlabels();
}

void etiketten_fenster::BitBtn20Click() {
  // Taken before the print, because the number of entries is needed afterwards to count the labels
  // used.
  const std::vector<std::string> eintraege = ausgewaehlt();
  if (eintraege.empty()) return;
  PrintDialog1.Copies = 1;
  // The dialog appears only if drnf() says so; cancelling it leaves the form open and the stored
  // start label unchanged.
  if (C1->drnf() && !report::run_printer_dialog(PrintDialog1)) return;
  // The printer makes one copy, since printlabels() already lays out the copies of every entry as
  // labels of their own.
  print::SystemPrinter::instance().set_copies(1);
  RW.Destination = dPrinter;
  const std::string fehler = report::held_output_failure(RW, [this] { printlabels(); });
  // Set back before the result is looked at, so that after a failed print the next change draws
  // the preview again.
  RW.Destination = dPreview;
  // A print the printer refused uses no labels of the sheet: the next
  // label stays where it was and the form stays open.
  if (!fehler.empty()) {
    MessageDlg(kNichtGedruckt + fehler, mtError, mbOK);
    return;
  }
  const auto teil = [](int n) {
    return masterdata::ziffern(C1->geteinstellungstr(masterdata::kEtikettendruck, n, Date())).value_or(1);
  };
  // The next start label is reckoned from stored values: start label and fields from
  // gespeicherte_felder(), columns and rows from parts 21 and 22 of the setting. With 3 by 8
  // labels, start 5 and two entries counted three times, it is 6 + 5 = 11.
  const bogen_felder felder = gespeicherte_felder();
  const int etiketten = static_cast<int>(eintraege.size()) * gezaehlte_anzahl();
  const int naechstes = masterdata::naechstes_etikett(etiketten, masterdata::ziffern(felder[8]).value_or(0),
                                                      teil(masterdata::kErsterBogenteil),
                                                      teil(masterdata::kErsterBogenteil + 1));
  // The ninth field is not written back as it was; the new start label takes its place after "I".
  C1->seteinstellung(masterdata::kEtikettendruck, 0, masterdata::bogen_einstellung(felder, naechstes),
                     masterdata::kEtikettendruckName);
  SetModalResult(mrOk);
}
