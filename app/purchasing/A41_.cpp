/*
 * Lists an article's serial numbers and, when voucher numbers were passed, records each entered
 * number against them. The caller hands over article and vouchers with setze before showing the
 * form; FormShow then filters the shared table B1->NRN, and FormHide lifts the filter. Each entry
 * passes through Edit2Exit, which finds or appends the row and clears the field for the next one.
 * The voucher_columns table drives the grid columns, their colours, the check for vouchers and the
 * writing alike.
 */
#include "app/purchasing/A41_.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/UserMessage.h"
#include "app/mainwindow/Spaltentitel.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace {

// Ties a field of NRN to the form member holding its voucher number, so that loops can treat the
// kinds alike. A further kind needs an entry in voucher_columns, a member and an assignment in
// setze.
struct voucher_column {
  const char* field;
  const char* title;
  int TA41::*number;
  TColor cells;
};

// Incoming movements, the conversion and outgoing movements (0x00BBGGRR).
constexpr TColor kEingang = 0xE7E6CB, kUmwandlung = 0xE4D1DB, kAusgang = 0xB6A9FE;

// The order here is the order of the grid columns after the serial number.
constexpr voucher_column voucher_columns[] = {
    {"EK", "Einkauf", &TA41::ek, kEingang},  {"PL", "P->L", &TA41::pl, kEingang},
    {"VR", "Ret(V)", &TA41::vr, kEingang},   {"UM", "Umw.", &TA41::um, kUmwandlung},
    {"VK", "Verkauf", &TA41::vk, kAusgang},  {"LV", "L->V", &TA41::lv, kAusgang},
    {"LS", "L->S", &TA41::ls, kAusgang},     {"LP", "L->P", &TA41::lp, kAusgang},
    {"ER", "Ret(E)", &TA41::er, kAusgang}};

constexpr int kBreiteGrenze = 500;
constexpr const char* kZuLang = "Die Seriennummer ist zu lang: Sie darf höchstens %d Zeichen haben.";

}  // namespace

TA41::TA41() : Label1(this), Label2(this), Edit1(this), Edit2(this), DBGrid1(this), BitBtn1(this) {
  SetName("A41");
  SetCaption("Seriennummern");
  SetClientSize(640, 400);
  Label1.setText("Artikel");
  Label2.setText("Seriennummer");
  Label2.setBuddy(&Edit2);
  Edit1.setReadOnly(true);
  BitBtn1.setText("OK");
  DBGrid1.SetOptions(dgRowSelect);
  auto* top = new QHBoxLayout();
  for (QWidget* w : std::initializer_list<QWidget*>{&Label1, &Edit1, &Label2, &Edit2}) top->addWidget(w);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top);
  main->addWidget(&DBGrid1, 1);
  main->addWidget(&BitBtn1, 0, Qt::AlignHCenter);
  // Qt raises editingFinished on Enter as well as on leaving the field, so Edit2Exit also runs
  // with nothing entered and must tolerate that.
  connect(&Edit2, &QLineEdit::editingFinished, this, [this] { ui::guarded([this] { Edit2Exit(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  DBGrid1.OnCellColors = [](const TColumn& column, bool selected, TColor& background, TColor&) {
    // Selected cells keep the selection colours, and the serial number column, which has no entry
    // in the table, keeps its background.
    if (selected) return;
    for (const voucher_column& c : voucher_columns)
      if (column.FieldName == c.field) background = c.cells;
  };
}

void TA41::FormCreate() {
  DBGrid1.SetDataSource(&B1->NRNsource);
  ApplyProgramLook();
}

// Replaces all nine numbers, zeros included, so that no voucher from an earlier use of the form is
// recorded again.
void TA41::setze(const std::string& a, const mainwindow::seriennummern_belege& belege) {
  artikel = a;
  ek = belege.ek;
  pl = belege.pl;
  um = belege.um;
  vk = belege.vk;
  lv = belege.lv;
  ls = belege.ls;
  lp = belege.lp;
  vr = belege.vr;
  er = belege.er;
}

bool TA41::erfassen() const {
  for (const voucher_column& c : voucher_columns)
    if (this->*c.number != 0) return true;
  return false;
}

void TA41::FormShow() {
  // Without an article there is nothing to filter by, so the form ends before it touches the
  // table.
  if (Trim(artikel).empty()) {
    SetModalResult(mrOk);
    return;
  }
  Edit1.setText(QString::fromStdString(artikel));
  // The key goes in as a literal: a quote in it is part of the key.
  B1->NRN.SetFilterText("Artikel=" + vdr::sql_string_literal(artikel));
  B1->NRN.SetFiltered(true);
  size_columns();
  Edit2.clear();
  Edit2.setFocus();
}

// The table belongs to B1 and not to the form; a filter left on would hide other articles' rows
// from its other users.
void TA41::FormHide() { B1->NRN.SetFiltered(false); }

void TA41::FormResize() { size_columns(); }

void TA41::size_columns() {
  const int w = DBGrid1.width();
  const bool wide = w > kBreiteGrenze;
  // Above the limit the width is split into 23 parts, five for the serial number and two for each
  // of the nine vouchers. At 690 pixels that gives 150 - 9 = 141 and 60 each, 681 together.
  // Narrower grids get fixed widths.
  std::vector<TColumn> columns{{"SNR", "Seriennummer", wide ? w * 5 / 23 - 9 : 120, true, {}}};
  for (const voucher_column& c : voucher_columns) columns.push_back({c.field, c.title, wide ? w * 2 / 23 : 50, true, {}});
  mainwindow::titel_schuetzen(DBGrid1, columns);
  DBGrid1.SetColumns(std::move(columns));
}

void TA41::Edit2Exit() {
  // The master key is the part before the first asterisk: "AB*1" gives "AB". Without an asterisk
  // find returns npos and the whole key is its own master.
  const std::string master = artikel.substr(0, artikel.find('*'));
  // The article needs a stock record under its master; if there is none, the form ends without
  // recording.
  if (!C1->AEI.FindKey({TVariant(master), TVariant(artikel)})) {
    SetModalResult(mrOk);
    return;
  }
  const std::string snr = Edit2.text().toStdString();
  if (Trim(snr).empty()) return;
  TVDRTable& nrn = B1->NRN;
  // A longer number would be stored cut, and the sale of the whole number
  // would then collide with the cut one.
  if (const int size = nrn.FieldByName("SNR").Size(); static_cast<int>(snr.size()) > size) {
    data::show_user_message(Format(kZuLang, {size}));
    Edit2.setFocus();
    return;
  }
  // Locate compares both fields in full and also moves the table to the row found, which is the
  // whole effect when no voucher is set.
  const bool found = nrn.Locate("Artikel;SNR", TVariant::ArrayOf({TVariant(artikel), TVariant(snr)}), {});
  if (erfassen()) {
    if (found) {
      nrn.Edit();
    } else {
      nrn.Append();
      nrn.FieldByName("Artikel").SetAsString(artikel);
      nrn.FieldByName("SNR").SetAsString(snr);
      // A new row starts with zero in every voucher column, so kinds not written below hold a
      // number and not null.
      for (const voucher_column& c : voucher_columns) nrn.FieldByName(c.field).SetAsInteger(0);
    }
    // Only the numbers that are set are written, so a known serial number keeps its history: a row
    // with EK 12 later entered with vk 40 ends with EK 12 and VK 40.
    for (const voucher_column& c : voucher_columns)
      if (this->*c.number != 0) nrn.FieldByName(c.field).SetAsInteger(this->*c.number);
    nrn.Post();
  }
  Edit2.clear();
  Edit2.setFocus();
}
