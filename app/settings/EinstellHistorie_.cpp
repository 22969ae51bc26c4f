/*
 * Lets the user edit settings whose value depends on a start date, in a grid with one row per
 * date, with a picture beside it for two kinds and option boxes for one. FormShow loads the
 * records into historie_ and fuellen paints them; adding or deleting first takes the grid back
 * with uebernehmen, then changes the records and paints again; FormCloseQuery saves. Typed texts
 * live in the grid until uebernehmen runs, pictures live only in historie_, and the two are
 * matched by position: grid row n belongs to record n - 1. The nine subclasses differ only in the
 * group they pass.
 */
#include "app/settings/EinstellHistorie_.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QHeaderView>
#include <QPixmap>
#include <algorithm>
#include <fstream>

#include "app/settings/Codecs.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr int kLeereZeilen01 = 4;
constexpr int kFusszeilenHoehe = 60;
constexpr int kBildHoehe = 120;
constexpr int kBildBreite = 210;
// Any picture Qt decodes is taken; the filter offers the usual kinds.
constexpr const char* kBildFilter =
    "Bilder|*.bmp;*.jpg;*.jpeg;*.png|Bitmap|*.bmp|Jpeg|*.jpg;*.jpeg|PNG|*.png|Alle Dateien|*";

// Finds the group by its class name; an unknown name gets the first group and not an error.
const settings::historiengruppe& gruppe(const char* klasse) {
  for (const settings::historiengruppe& g : settings::historiengruppen())
    if (std::string(g.klasse) == klasse) return g;
  return settings::historiengruppen().front();
}

// A size that is still empty or half typed counts as 1, so the preview can go on. A typed "0" is a
// number and comes back as 0.
double zahl_oder_eins(const std::string& text) {
  double v = 0;
  return TryStrToFloat(text, v) ? v : 1.0;
}

// Empty bytes and bytes Qt cannot decode both give a null image, which callers test with isNull.
QImage bild_von(const TVariant::Bytes& bytes) {
  QImage image;
  if (!bytes.empty()) image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  return image;
}

}  // namespace

TEinstellHistorie::TEinstellHistorie(const settings::historiengruppe& g) : historie_(g) {
  // Drops the leading "T": "TEinstell01" gives the form name "Einstell01".
  SetName(std::string(g.klasse).substr(1));
  SetCaption(g.formtitel);
  SetClientSize(1140, 420);
  const bool bild = mit_bild();
  // The footer kind needs the room above the grid for its hint line.
  const int grid_top = g.art == settings::historienart::fusszeile ? 34 : 10;
  Hinweis.setParent(this);
  Hinweis.setGeometry(10, 8, 1120, 20);
  Hinweis.setText(QString::fromUtf8("Hinweis: Zum Eintrag eines Zeilenvorschubs verwenden Sie bitte das Zeichen  |  (AltGr+<)"));
  Hinweis.setVisible(g.art == settings::historienart::fusszeile);
  HyperGrid1.setParent(this);
  const bool optionen_da = g.art == settings::historienart::briefkopf;
  // The grid ends at 290 where the option boxes follow from 300 on, otherwise at 370, above the
  // buttons at 384. With a picture it is 900 wide, which leaves the strip from 920 free.
  HyperGrid1.setGeometry(10, grid_top, bild ? 900 : 1120, (optionen_da ? 290 : 370) - grid_top);
  HyperGrid1.SetColCount(static_cast<int>(g.spalten.size()));
  for (size_t c = 0; c < g.spalten.size(); ++c) {
    HyperGrid1.SetCells(static_cast<int>(c), 0, g.spalten[c]);
    const int breite = HyperGrid1.horizontalHeader()->fontMetrics().horizontalAdvance(QString::fromUtf8(g.spalten[c]));
    HyperGrid1.SetColWidths(static_cast<int>(c), std::max(80, breite + 40));
    HyperGrid1.SetColumnEditable(static_cast<int>(c), true);
  }
  if (g.art == settings::historienart::status) {
    const auto& eintraege = settings::steuerstatus_eintraege();
    // Column 0 is the date; the status in column 1 is picked from the fixed entries.
    HyperGrid1.SetColumnPickList(1, std::vector<std::string>(eintraege.begin(), eintraege.end()));
  }
  HyperGrid1.OnSelectCell = [this](int col, int row, bool&) { HyperGrid1SelectCell(col, row); };
  HyperGrid1.OnCellEdited = [this](int col, int row) { datum_vorschlagen(col, row); };

  auto knopf = [this](QPushButton& b, const char* text, int x, int y, int w, void (TEinstellHistorie::*fn)()) {
    b.setParent(this);
    b.setText(QString::fromUtf8(text));
    b.setGeometry(x, y, w, 28);
    connect(&b, &QPushButton::clicked, this, [this, fn] { ui::guarded([this, fn] { (this->*fn)(); }); });
  };
  Button1.setParent(this);
  Button1.setText("OK");
  Button1.setGeometry(1030, 384, 100, 28);
  // OK only closes with mrOk; the saving is done in FormCloseQuery.
  connect(&Button1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  knopf(Button2, "Hinzufügen", 10, 384, 110, &TEinstellHistorie::Button2Click);
  knopf(Button3, "Löschen", 130, 384, 110, &TEinstellHistorie::Button3Click);
  knopf(Button4, "Bild laden", 920, 10 + kBildHoehe + 10, 210, &TEinstellHistorie::Button4Click);
  knopf(Button5, "Bild löschen", 920, 10 + kBildHoehe + 44, 210, &TEinstellHistorie::Button5Click);
  knopf(Button6, g.art == settings::historienart::briefkopf ? "Bild in Datei speichern" : "In Datei speichern", 920,
        10 + kBildHoehe + 78, 210, &TEinstellHistorie::Button6Click);
  Image1.setParent(this);
  Image1.setGeometry(920, 10, kBildBreite, kBildHoehe);
  // The picture is stretched to the label's size, so the label shows the proportions of the
  // entered sizes and not those of the picture file.
  Image1.setScaledContents(true);
  for (QWidget* w : {static_cast<QWidget*>(&Button4), static_cast<QWidget*>(&Button5),
                     static_cast<QWidget*>(&Button6), static_cast<QWidget*>(&Image1)})
    w->setVisible(bild);
  const char* optionen[] = {"Absenderzeile über der Empfängeranschrift",
                            "Absenderangaben (Adresse, Telefon, EMail etc.)", "Fußzeile (inkl. Bankverbindungen)"};
  for (int i = 0; i < 3; ++i) {
    Optionen[i].setParent(this);
    Optionen[i].setText(QString::fromUtf8(optionen[i]));
    Optionen[i].setGeometry(10, 300 + 24 * i, 600, 22);
    Optionen[i].setVisible(g.art == settings::historienart::briefkopf);
  }
  ApplyProgramLook();
}

// Besides the layout this decides whether there is a preview and whether the last row may be
// deleted.
bool TEinstellHistorie::mit_bild() const {
  return historie_.gruppe().art == settings::historienart::briefkopf ||
         historie_.gruppe().art == settings::historienart::stempel;
}

void TEinstellHistorie::FormShow() {
  historie_.laden();
  fuellen();
}

// Paints the grid and the option boxes from historie_. Cell texts that were not taken over with
// uebernehmen before are overwritten.
void TEinstellHistorie::fuellen() {
  const settings::historiengruppe& g = historie_.gruppe();
  const bool leer_mit_entwurf = historie_.zeilen.empty() && std::string(g.klasse) == "TEinstell01";
  // Row 0 holds the captions, so three records need four rows. TEinstell01 without records offers
  // four rows for typing, five with the captions.
  HyperGrid1.SetRowCount(leer_mit_entwurf ? 1 + kLeereZeilen01 : 1 + static_cast<int>(historie_.zeilen.size()));
  for (size_t r = 0; r < historie_.zeilen.size(); ++r) {
    const settings::historienzeile& z = historie_.zeilen[r];
    const int row = static_cast<int>(r) + 1;
    HyperGrid1.SetCells(0, row, z.ab);
    for (size_t c = 0; c < z.zellen.size(); ++c) HyperGrid1.SetCells(static_cast<int>(c) + 1, row, z.zellen[c]);
    // setRowHeight is Qt's own method and does not count the caption row, hence row - 1.
    if (g.art == settings::historienart::fusszeile) HyperGrid1.setRowHeight(row - 1, kFusszeilenHoehe);
  }
  // Bit i belongs to box i: 5 ticks the first and the third, 7 all three.
  for (int i = 0; i < 3; ++i) Optionen[i].setChecked((historie_.optionen >> i) & 1);
  vorschau(static_cast<int>(historie_.zeilen.size()));
}

// Rebuilds the records from the grid. Pictures and the fehlt flag are not in the grid and are
// carried over by position, so this has to run before a record is inserted or erased; afterwards
// rows and records would no longer match until fuellen has run.
void TEinstellHistorie::uebernehmen() {
  const size_t spalten = historie_.gruppe().spalten.size() - 1;
  std::vector<settings::historienzeile> zeilen;
  for (int row = 1; row < HyperGrid1.RowCount(); ++row) {
    settings::historienzeile z;
    // Draft rows have no record yet and start without a picture.
    if (static_cast<size_t>(row - 1) < historie_.zeilen.size()) {
      z.bild = historie_.zeilen[row - 1].bild;
      z.fehlt = historie_.zeilen[row - 1].fehlt;
    }
    z.ab = HyperGrid1.Cells(0, row);
    for (size_t c = 0; c < spalten; ++c) z.zellen.push_back(HyperGrid1.Cells(static_cast<int>(c) + 1, row));
    zeilen.push_back(std::move(z));
  }
  historie_.zeilen = std::move(zeilen);
  historie_.optionen = 0;
  for (int i = 0; i < 3; ++i)
    if (Optionen[i].isChecked()) historie_.optionen |= 1 << i;
}

// Saves on closing. If speichern returns a message, the window stays open with the entries as
// typed, so the user can correct them.
void TEinstellHistorie::FormCloseQuery(bool& can_close) {
  uebernehmen();
  if (const std::optional<std::string> fehler = historie_.speichern()) {
    MessageDlg(*fehler, mtError, mbOK, 0);
    can_close = false;
  }
}

// Adds a row dated today at the end and selects it. The new record needs one cell for each column
// except the date, because uebernehmen and fuellen count on that layout.
void TEinstellHistorie::Button2Click() {
  uebernehmen();
  settings::historienzeile z;
  z.ab = DateToStr(Date());
  z.zellen.assign(historie_.gruppe().spalten.size() - 1, std::string());
  historie_.zeilen.push_back(std::move(z));
  fuellen();
  GridSetSelected(0, HyperGrid1.RowCount() - 1);
}

void TEinstellHistorie::Button3Click() {
  uebernehmen();
  const int row = HyperGrid1.Row();
  // The caption row and a grid without selection have no record to delete.
  if (row < 1 || row > static_cast<int>(historie_.zeilen.size())) return;
  // The letterhead and the stamp keep one row at least.
  if (mit_bild() && historie_.zeilen.size() < 2) return;
  historie_.zeilen.erase(historie_.zeilen.begin() + (row - 1));
  fuellen();
}

// A value typed into a row without date (the empty design rows) would be
// dropped on closing; it counts from today unless the user dates it.
void TEinstellHistorie::datum_vorschlagen(int col, int row) {
  // An edit of the date itself, a row that already has a date and an emptied cell are left alone.
  if (col == 0 || !HyperGrid1.Cells(0, row).empty() || HyperGrid1.Cells(col, row).empty()) return;
  HyperGrid1.SetCells(0, row, DateToStr(Date()));
}

void TEinstellHistorie::GridSetSelected(int col, int row) { HyperGrid1.SelectCell(col, row); }

void TEinstellHistorie::HyperGrid1SelectCell(int, int row) { vorschau(row); }

// Shows the picture of a grid row in the proportions of its sizes. The sizes come from the grid,
// so typed values count before they are saved, while the picture comes from the record.
void TEinstellHistorie::vorschau(int row) {
  if (!mit_bild()) return;
  if (row < 1 || row > static_cast<int>(historie_.zeilen.size())) {
    Image1.clear();
    return;
  }
  const bool briefkopf = historie_.gruppe().art == settings::historienart::briefkopf;
  // The letterhead has left and top before the sizes, so width and height are columns 3 and 4; the
  // stamp has them in 1 and 2.
  const double breite = zahl_oder_eins(HyperGrid1.Cells(briefkopf ? 3 : 1, row));
  const double hoehe = zahl_oder_eins(HyperGrid1.Cells(briefkopf ? 4 : 2, row));
  // As wide as the sizes give at the preview's height, within its place.
  if (hoehe != 0) {
    // For 50 by 30 the width is 120 * 50 / 30 = 200, which fits at full height. For 190 by 40 it
    // would be 570, so the label becomes 210 wide and 120 * 210 / 570, rounded 44, high.
    const int w = static_cast<int>(Round(kBildHoehe * breite / hoehe));
    const int h = w > kBildBreite ? static_cast<int>(Round(kBildHoehe * double(kBildBreite) / w)) : kBildHoehe;
    // The lower bound of 1 keeps tiny or negative sizes from giving a label without area.
    Image1.resize(std::clamp(w, 1, kBildBreite), std::max(h, 1));
  }
  const QImage image = bild_von(historie_.zeilen[row - 1].bild);
  if (image.isNull())
    Image1.clear();
  else
    Image1.setPixmap(QPixmap::fromImage(image));
}

void TEinstellHistorie::Button4Click() {
  // Makes records of the draft rows too, so that the selected row has one to take the picture.
  uebernehmen();
  const int row = HyperGrid1.Row();
  if (row < 1 || row > static_cast<int>(historie_.zeilen.size())) return;
  TOpenDialog dialog;
  dialog.Filter = kBildFilter;
  if (!dialog.Execute()) return;
  QImage image(QString::fromStdString(dialog.FileName));
  // The picture is decoded before the record is touched, so an unreadable file leaves the old one
  // in place.
  if (image.isNull()) {
    MessageDlg("Die Datei „" + QFileInfo(QString::fromStdString(dialog.FileName)).fileName().toStdString() +
                   "“ ist kein Bild, das gelesen werden kann. Bitte wählen Sie ein Bild im Format BMP, JPEG oder PNG.",
               mtError, mbOK, 0);
    return;
  }
  // The picture is converted in memory: the letterhead in 24 bits, the
  // stamp in 8.
  image = historie_.gruppe().art == settings::historienart::briefkopf
              ? image.convertToFormat(QImage::Format_RGB888)
              : image.convertToFormat(QImage::Format_Indexed8);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  // Only the record in memory changes here; it is stored when the window closes.
  historie_.zeilen[row - 1].bild.assign(bytes.begin(), bytes.end());
  vorschau(row);
}

void TEinstellHistorie::Button5Click() {
  uebernehmen();
  const int row = HyperGrid1.Row();
  if (row < 1 || row > static_cast<int>(historie_.zeilen.size())) return;
  historie_.zeilen[row - 1].bild.clear();
  Image1.clear();
}

// Writes the bytes of the picture as they are held, without converting them. uebernehmen is not
// needed, as loading and deleting change the pictures directly in the records.
void TEinstellHistorie::Button6Click() {
  const int row = HyperGrid1.Row();
  if (row < 1 || row > static_cast<int>(historie_.zeilen.size())) return;
  const TVariant::Bytes& bild = historie_.zeilen[row - 1].bild;
  if (bild.empty()) return;
  TSaveDialog dialog;
  const bool briefkopf = historie_.gruppe().art == settings::historienart::briefkopf;
  dialog.Title = briefkopf ? "Briefkopf in Datei speichern" : "Speichern der Unterschrift";
  dialog.DefaultExt = "bmp";
  dialog.InitialDir = QDir::homePath().toStdString();
  if (!dialog.Execute()) return;
  std::ofstream out(dialog.FileName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bild.data()), static_cast<std::streamsize>(bild.size()));
}

// Each class passes its own name, which must equal the klasse of its group; otherwise gruppe falls
// back to the first group.
TEinstell01::TEinstell01() : TEinstellHistorie(gruppe("TEinstell01")) {}
TEinstell02::TEinstell02() : TEinstellHistorie(gruppe("TEinstell02")) {}
TEinstell03::TEinstell03() : TEinstellHistorie(gruppe("TEinstell03")) {}
TEinstell04::TEinstell04() : TEinstellHistorie(gruppe("TEinstell04")) {}
TEinstell05::TEinstell05() : TEinstellHistorie(gruppe("TEinstell05")) {}
TEinstell06::TEinstell06() : TEinstellHistorie(gruppe("TEinstell06")) {}
TEinstell07::TEinstell07() : TEinstellHistorie(gruppe("TEinstell07")) {}
TEinstell08::TEinstell08() : TEinstellHistorie(gruppe("TEinstell08")) {}
TEinstell09::TEinstell09() : TEinstellHistorie(gruppe("TEinstell09")) {}

// The caller owns the window. Numbers outside 1 to 8, so 0 or 12 as well, give TEinstell09.
std::unique_ptr<TEinstellHistorie> erzeuge_historieneditor(int n) {
  switch (n) {
    case 1: return CreateForm<TEinstell01>();
    case 2: return CreateForm<TEinstell02>();
    case 3: return CreateForm<TEinstell03>();
    case 4: return CreateForm<TEinstell04>();
    case 5: return CreateForm<TEinstell05>();
    case 6: return CreateForm<TEinstell06>();
    case 7: return CreateForm<TEinstell07>();
    case 8: return CreateForm<TEinstell08>();
    default: return CreateForm<TEinstell09>();
  }
}
