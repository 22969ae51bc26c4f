/*
 * Lists unfinished sales or purchases in one window class, with offene_art supplying the texts,
 * the SQL and the choice of table. Data passes through two stages: getOffene rebuilds the work
 * table, and newview opens the query Ansicht over it with the filter of the check boxes. The row
 * count is kept in op, and show_grid uses it to switch between the grid and the empty label.
 * Hiding the window closes the query, and the next show starts again from the first stage. Column
 * widths depend on the grid's size and on its scroll bar, so they are shared out after each layout
 * and each new view.
 */
#include "app/masterdata/A37_.h"

#include <algorithm>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Spaltentitel.h"
#include "app/report/DocumentOutput.h"
#include "platform/rtl/Format.h"

namespace {

constexpr int kKorrespondenzdrucker = 1;
constexpr int kButtonBreite = 110, kRand = 8, kMemoHoehe = 90;
// Shares of the grid's width out of 35, in column order.
constexpr int kAnteile[] = {3, 5, 3, 13, 3, 3, 5};
// The sum of the shares above, 3+5+3+13+3+3+5; both must change together, or the columns no longer
// fill the grid.
constexpr int kAnteileGesamt = 35;

}  // namespace

TOffeneVorgaenge::TOffeneVorgaenge(const masterdata::offene_art& art)
    : DBGrid1(this),
      Leer(this),
      BitBtn1(this),
      BitBtn2(this),
      BitBtn45(this),
      BitBtn4(this),
      CheckBox1(this),
      CheckBox2(this),
      CheckBox3(this),
      Label1(this),
      Label2(this),
      DBMemo1(this),
      DBMemo2(this),
      rw(nullptr),
      art_(art) {
  SetName(art.name);
  SetCaption(art.caption);
  // Wide enough for the columns' titles and texts in their shares; first
  // placed at the screen's lower right, beside the main window, which opens
  // at the top left.
  SetClientSize(1240, 560);
  const QRect area = ui::available_area(QPoint());
  // QRect::right() and bottom() name the last pixel inside, hence the + 1. In an area of 1920 by
  // 1040 from 0,0 the window's corner lands at 680,480.
  move(area.right() + 1 - width(), area.bottom() + 1 - height());
  Leer.setText(QString::fromUtf8(art.leer));
  for (auto [button, text] : {std::pair{&BitBtn1, "Aktualisieren"}, std::pair{&BitBtn2, "Aufsuchen"},
                              std::pair{&BitBtn45, "Drucken"}, std::pair{&BitBtn4, "Schließen"}})
    button->setText(QString::fromUtf8(text));
  for (auto [box, text] : {std::pair{&CheckBox1, "offene Lieferungen"}, std::pair{&CheckBox2, "offene Rechnungsstellung"},
                           std::pair{&CheckBox3, "offener Zahlungseingang"}}) {
    box->setText(QString::fromUtf8(text));
    // Checked before the connect below, so that no view is opened while the constructor is still
    // setting up the query.
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this] {
      ui::guarded([this] {
        // A filter change only reopens the view; the work table already holds the rows and is not
        // built again.
        op = newview();
        show_grid();
      });
    });
  }
  Label1.setText("Fehlende Lieferungen");
  Label2.setText("Fehlende Berechnung");
  for (auto [memo, field] : {std::pair{&DBMemo1, "LGrund"}, std::pair{&DBMemo2, "RGrund"}}) {
    memo->SetDataSource(&AnsichtSource);
    memo->SetDataField(field);
    memo->SetReadOnly(true);
  }
  AnsichtSource.SetDataSet(&Ansicht);
  DBGrid1.SetOptions(dgRowSelect);
  DBGrid1.SetColumns({{"Nr", "Vorgang", 64, true, {}},
                      {"RechDat", "Datum", 64, true, {}},
                      {"KK", art.partei, 64, true, {}},
                      {"Kunde", " ", 64, true, {}},
                      {"L", "Lieferung", 64, true, {}},
                      {"R", "Rechnung", 64, true, {}},
                      {"Z", "offene Zahlung", 64, true, {}}});
  DBGrid1.SetDataSource(&AnsichtSource);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
  connect(&BitBtn45, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn45Click(); }); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { Close(); });
  data::bind_to_company(Ansicht);
  // For sales the printer is set once here, for purchases at every FormShow.
  if (art.verkauf) C1->getsetprinter(kKorrespondenzdrucker, "");
  masterdata::arbeitstabelle_oeffnen(Arbeitstabelle, art);
  ApplyProgramLook();
  formset();
}

// The grid and the memos let go of the data source while all the members still exist.
TOffeneVorgaenge::~TOffeneVorgaenge() {
  DBGrid1.SetDataSource(nullptr);
  for (TDBMemo* memo : {&DBMemo1, &DBMemo2}) memo->SetDataSource(nullptr);
}

TA37::TA37() : TOffeneVorgaenge(masterdata::offene_ausgaenge) {}
TA38::TA38() : TOffeneVorgaenge(masterdata::offene_eingaenge) {}

void TOffeneVorgaenge::FormShow() {
  if (!art_.verkauf) C1->getsetprinter(kKorrespondenzdrucker, "");
  op = getOffene();
  show_grid();
}

void TOffeneVorgaenge::FormHide() { Ansicht.Close(); }

void TOffeneVorgaenge::FormActivate() {
  DBGrid1.setVisible(op != 0);
  Leer.setVisible(op == 0);
}

void TOffeneVorgaenge::show_grid() {
  DBGrid1.setVisible(op > 0);
  // The label takes the grid's place while there is nothing to list.
  Leer.setVisible(op <= 0);
  // The rows may have brought the scroll bar, which takes its width.
  spalten_teilen();
}

void TOffeneVorgaenge::FormResize() { formset(); }

void TOffeneVorgaenge::BitBtn1Click() {
  op = getOffene();
  show_grid();
}

// The view reads the work table, so it is closed before that table is rebuilt and opened again by
// newview.
int TOffeneVorgaenge::getOffene() {
  ui::HourglassCursor hourglass;
  Ansicht.Close();
  masterdata::offene_vorgaenge_aufbauen(Arbeitstabelle, art_);
  return newview();
}

int TOffeneVorgaenge::newview() {
  // The boxes combine into a bit mask: with the first and third checked it is offene_lieferungen |
  // offene_zahlungen. A mask of 0 returns before the query is touched.
  const int auswahl = (CheckBox1.isChecked() ? masterdata::offene_lieferungen : 0) |
                      (CheckBox2.isChecked() ? masterdata::offene_rechnungen : 0) |
                      (CheckBox3.isChecked() ? masterdata::offene_zahlungen : 0);
  if (auswahl == 0) return 0;
  Ansicht.Close();
  Ansicht.SQL().Clear();
  Ansicht.SQL().Add(masterdata::offene_ansicht_sql(art_, auswahl));
  Ansicht.Open();
  // The handlers sit on the fields of the opened result, so they are attached after each Open.
  display_texts();
  return Ansicht.RecordCount();
}

// Sets how the columns read without changing the stored values. BitBtn2Click can therefore still
// take the raw Nr from the same field to find the record.
void TOffeneVorgaenge::display_texts() {
  const masterdata::offene_art& art = art_;
  // Captures the description, not the window. A null number shows as empty text instead of as a
  // converted 0.
  Ansicht.FieldByName("Nr").OnGetText = [&art](TField& sender, std::string& text, bool) {
    text = sender.IsNull() ? std::string() : std::to_string(masterdata::angezeigte_nummer(art, sender.AsInteger()));
  };
  for (const char* flag : {"L", "R"})
    Ansicht.FieldByName(flag).OnGetText = [](TField& sender, std::string& text, bool) {
      // A true flag means that something is still missing.
      text = sender.AsBoolean() ? "unvollständig" : "ok";
    };
  Ansicht.FieldByName("Z").OnGetText = [](TField& sender, std::string& text, bool display) {
    std::string name;
    // The open amount is multiplied by today's factor from wf, which also supplies the name shown
    // behind it: 100 at a factor of 0.5 reads as 50 and the name. Without display the text is the
    // number alone.
    const double shown = sender.AsFloat() * C1->wf(Date(), name);
    text = display ? formfloatA(shown) + " " + name : formfloatA(shown);
  };
}

// Moves the main window's own table to the selected operation and brings its sales or purchases
// page to the front. Nothing happens with an empty list, while VKSerie is checked, or when the
// number is no longer found.
void TOffeneVorgaenge::BitBtn2Click() {
  if (op <= 0 || Ansicht.IsEmpty() || B1 == nullptr) return;
  TA1* main = A1_form;
  if (main != nullptr && main->VKSerie.isChecked()) return;
  TVDRTable& vorgaenge = art_.verkauf ? B1->VK : B1->EK;
  if (!vorgaenge.Locate("Nr", TVariant(Ansicht.FieldByName("Nr").AsInteger()), {})) return;
  if (main == nullptr) return;
  main->PageControl1.setCurrentWidget(art_.verkauf ? &main->TabSheet1 : &main->TabSheet2);
  main->formset();
  main->Show();
}

void TOffeneVorgaenge::BitBtn45Click() {
  if (C1->drnf()) {
    PrintDialog1.Copies = 1;
    if (!report::run_printer_dialog(PrintDialog1)) return;
  }
  BitBtn45.setEnabled(false);
  // Switches the button back on at every exit, including the return for a closed view and an
  // exception while printing.
  struct enable_again {
    QPushButton& button;
    ~enable_again() { button.setEnabled(true); }
  } again{BitBtn45};
  if (!Ansicht.Active()) return;
  rw.Destination = dPrinter;
  masterdata::drucke_offene_vorgaenge(rw, art_, Ansicht);
}

// Works upwards from the bottom edge: memos, then their labels and the three boxes, and the grid
// takes what is left. At 1240 by 560 the memos start at 462 and the boxes at 366, which leaves the
// grid 1106 by 350. The minimum sizes keep the grid from a negative width or height in a very
// small window.
void TOffeneVorgaenge::formset() {
  const int w = width(), h = height();
  const int memo_top = h - kMemoHoehe - kRand;
  const int boxes_top = memo_top - 24 - 3 * 24;
  const int memo_width = (w - 3 * kRand) / 2;
  Label1.setGeometry(kRand, memo_top - 20, memo_width, 18);
  Label2.setGeometry(2 * kRand + memo_width, memo_top - 20, memo_width, 18);
  DBMemo1.setGeometry(kRand, memo_top, memo_width, kMemoHoehe);
  DBMemo2.setGeometry(2 * kRand + memo_width, memo_top, memo_width, kMemoHoehe);
  const int grid_width = std::max(100, w - kButtonBreite - 3 * kRand);
  DBGrid1.setGeometry(kRand, kRand, grid_width, std::max(50, boxes_top - 2 * kRand));
  Leer.setGeometry(kRand, kRand, grid_width, 20);
  const int buttons_x = w - kButtonBreite - kRand;
  int y = kRand;
  for (QPushButton* b : {&BitBtn1, &BitBtn2, &BitBtn45}) {
    b->setGeometry(buttons_x, y, kButtonBreite, 28);
    y += 34;
  }
  BitBtn4.setGeometry(buttons_x, boxes_top - 34, kButtonBreite, 28);
  int by = boxes_top;
  for (QCheckBox* box : {&CheckBox1, &CheckBox2, &CheckBox3}) {
    box->setGeometry(kRand, by, 260, 22);
    by += 24;
  }
  spalten_teilen();
}

// Each column gets its share less one pixel: at a client width of 1050 a share of 3 gives 89 and
// the name's 13 gives 389. The widths are changed in a copy of the columns and handed back in one
// call.
void TOffeneVorgaenge::spalten_teilen() {
  std::vector<TColumn> columns = DBGrid1.Columns();
  // Known from the grid's geometry, also while the grid is not shown.
  const int client = DBGrid1.ClientWidth();
  for (size_t i = 0; i < columns.size() && i < std::size(kAnteile); ++i)
    columns[i].Width = std::max(1, client * kAnteile[i] / kAnteileGesamt - 1);
  // A narrow window takes what the titles need from the name.
  mainwindow::titel_schuetzen(DBGrid1, columns);
  DBGrid1.SetColumns(std::move(columns));
}
