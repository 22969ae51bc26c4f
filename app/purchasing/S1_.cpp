/*
 * Shows the open customer deliveries for a set of articles in a grid, prints them as a work list
 * and mails arrival notices. FormShow puts the articles of al into the caption, then fill_grid has
 * C1 fill sl and splits its lines into cells with parse. From then on the grid is the data store:
 * clicks switch its notice cells between "Ja" and "Nein", and the printout and the mails read
 * their values back from the cells. A change to a cell's format therefore reaches them too. The
 * caller has to fill al before the form is shown.
 */
#include "app/purchasing/S1_.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/data/C1_.h"
#include "app/report/DocumentOutput.h"
#include "app/report/TextVariables.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"

namespace {

constexpr int kAuftragVorgang = 75;
constexpr int kDruckerauswahl = 92;
constexpr const char* kJa = "Ja";
constexpr const char* kNein = "Nein";
constexpr const char* kBetreff = "Einlieferungsbenachrichtigung";
// Room beside a column title: the header's margins and sort mark.
constexpr int kTitelRand = 20;
// The light yellow of the column "Nachricht".
constexpr QRgb kNachrichtFarbe = 0xFFFF80;

struct grid_column {
  const char* title;
  int width;
  Qt::Alignment alignment;
};
// The entries stand in the order of the column constants kKunde to kNachricht in the class. Their
// number also sets the grid's column count, so a new column needs both an entry and a constant.
constexpr grid_column kSpalten[] = {
    {"Kunde", 190, Qt::AlignLeft},          {"Vorgang", 48, Qt::AlignRight},  {"Bestellung", 64, Qt::AlignHCenter},
    {"Position", 48, Qt::AlignLeft},        {"Anzahl", 48, Qt::AlignRight},   {"Einheit", 48, Qt::AlignHCenter},
    {"Artikel-Nr.", 88, Qt::AlignLeft},     {"Bezeichnung", 80, Qt::AlignLeft}, {"Telefon", 80, Qt::AlignLeft},
    {"EMail", 108, Qt::AlignLeft},          {"Nachricht", 64, Qt::AlignHCenter}};

// A value inserted into the notice's markup.
std::string xml_text(const std::string& text) {
  // One pass over the input, so the "&" of an inserted entity is not escaped again. The bytes of
  // UTF-8 umlauts match no case and pass unchanged.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The first n characters, "..." after them when the text was longer than
// limit characters.
std::string shortened(const std::string& text, int limit, int n) {
  // Counted on the QString and not in bytes, so an umlaut counts once and is not cut in half. With
  // limit 15 and n 13, a text of 15 characters stays whole and one of 16 becomes 13 characters and
  // "...".
  const QString s = QString::fromUtf8(text.c_str());
  if (s.size() <= limit) return text;
  return s.left(n).toStdString() + "...";
}

std::string setting(int number) { return C1->geteinstellungstr(number, 0, Date()); }

}  // namespace

std::string parse(const std::string& line, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t next = line.find(';', start);
    // A line with too few fields gives the rest after its last separator: field 5 of "a;b" is "b",
    // while field 5 of "a;b;" is empty.
    if (next == std::string::npos) return line.substr(start);
    start = next + 1;
  }
  // For "12;34;;7;" field 2 is "34" and field 3 is empty. A last field without a separator runs to
  // the end of the line.
  const size_t end = line.find(';', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string stringlisttostring(const TStrings& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += list[i];
  return out;
}

// The controls are members and also children of the form. Members are destroyed before the base
// class, and each then takes itself off the parent's child list, so Qt does not delete it a second
// time.
TS1::TS1() : HyperGrid1(this), BitBtn1(this), BitBtn2(this), BitBtn3(this), rw(nullptr) {
  build();
}

TS1::~TS1() = default;

void TS1::build() {
  SetName("S1");
  SetCaption("Offene Lieferungen - Artikel ");
  SetClientSize(1010, 420);
  // Each line starts with the customer number, so sorting brings a customer's positions together.
  // BitBtn2Click depends on that to send one mail per customer.
  sl.SetSorted(true);
  sl.Duplicates = dupIgnore;
  BitBtn1.setText("Bearbeitungsliste");
  BitBtn2.setText("Benachrichtigen");
  BitBtn3.setText(QString::fromUtf8("Schließen"));
  HyperGrid1.SetColCount(static_cast<int>(std::size(kSpalten)));
  HyperGrid1.SetRowCount(2);
  for (int c = 0; c < HyperGrid1.ColCount(); ++c) {
    HyperGrid1.SetCells(c, 0, kSpalten[c].title);
    HyperGrid1.SetColumnEditable(c, false);
  }
  if (QTableWidgetItem* title = HyperGrid1.horizontalHeaderItem(kNachricht)) {
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setBackground(QColor(kNachrichtFarbe));
  }
  // A column is at least as wide as its title in the header's own font.
  for (int c = 0; c < HyperGrid1.ColCount(); ++c) {
    // Measured in bold for "Nachricht", because its title was made bold above. A title 60 wide
    // needs 80 with the margin, so a column planned at 48 becomes 80.
    QFont font = HyperGrid1.horizontalHeader()->font();
    font.setBold(c == kNachricht);
    const QFontMetrics metrics(font);
    const int needed = metrics.horizontalAdvance(QString::fromUtf8(kSpalten[c].title)) + kTitelRand;
    HyperGrid1.SetColWidths(c, std::max(kSpalten[c].width, needed));
  }
  rw.SetOrientation(poLandscape);
  rw.Destination = dPrinter;
  rw.Title = "Bearbeitungsliste";

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(&BitBtn1);
  buttons->addWidget(&BitBtn2);
  buttons->addStretch();
  buttons->addWidget(&BitBtn3);
  auto* main = new QVBoxLayout(this);
  main->addWidget(&HyperGrid1, 1);
  // Takes the grid's room when no order waits and the grid is hidden, so
  // that the buttons stay at the foot of the window.
  main->addStretch(0);
  main->addLayout(buttons);

  // Selecting a cell stores it in col and row, and the click handler below works on that stored
  // cell and ignores the arguments of cellClicked.
  HyperGrid1.OnSelectCell = [this](int c, int r, bool&) { HyperGrid1EnterCell(c, r); };
  connect(&HyperGrid1, &QTableWidget::cellClicked, this, [this](int, int) { ui::guarded([this] { HyperGrid1Click(); }); });
  connect(HyperGrid1.horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { ui::guarded([&] { HyperGrid1FixedCellClick(c); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn2Click(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  // The close box and Escape end the form as "Schließen" does, with OK.
  SetCancelButton(&BitBtn3);
}

void TS1::FormShow() {
  std::string caption = Caption();
  for (int i = 0; i < al.Count(); ++i) caption += " " + al[i];
  SetCaption(caption);
  fill_grid();
}

void TS1::fill_grid() {
  C1->VKgetOffeneLieferungen(al, sl);
  // Leaves before the loop below, so that the grid keeps the size build() gave it and is merely
  // hidden.
  if (sl.Count() == 0) {
    HyperGrid1.setVisible(false);
    return;
  }
  HyperGrid1.SetRowCount(sl.Count() + 1);
  const int offset = C1->getOffset(kAuftragVorgang);
  for (int i = 0; i < sl.Count(); ++i) {
    const std::string& line = sl[i];
    const int r = i + 1;
    // The fields of a line are customer, operation, order date, article, description, position,
    // quantity and unit, in that order. The grid's columns are ordered differently, hence the
    // explicit numbers. An unreadable customer number becomes 0.
    const int kunde = StrToIntDef(parse(line, 1), 0);
    // The number must stay in front, followed by a blank: BitBtn2Click takes the customer number
    // back from the text before the first blank.
    HyperGrid1.SetCells(kKunde, r, parse(line, 1) + " " + C1->getkundenname(kunde));
    // The cell holds the number as the user knows it, not the key: operation 120 with offset 1000
    // shows 1120.
    HyperGrid1.SetCells(kVorgang, r, IntToStr(StrToIntDef(parse(line, 2), 0) + offset));
    HyperGrid1.SetCells(kBestellung, r, parse(line, 3));
    HyperGrid1.SetCells(kPosition, r, parse(line, 6));
    HyperGrid1.SetCells(kAnzahl, r, parse(line, 7));
    HyperGrid1.SetCells(kEinheit, r, parse(line, 8));
    HyperGrid1.SetCells(kArtikel, r, parse(line, 4));
    HyperGrid1.SetCells(kBezeichnung, r, parse(line, 5));
    HyperGrid1.SetCells(kTelefon, r, C1->getTelefon(kunde));
    HyperGrid1.SetCells(kEMail, r, C1->getEmail(kunde));
    HyperGrid1.SetCells(kNachricht, r, kNein);
  }
  // THyperGrid counts the title row as row 0, while QTableWidget's item() does not, so grid row r
  // is item row r - 1.
  for (int r = 1; r < HyperGrid1.RowCount(); ++r)
    if (QTableWidgetItem* item = HyperGrid1.item(r - 1, kNachricht)) {
      item->setBackground(QColor(kNachrichtFarbe));
      item->setTextAlignment(Qt::AlignCenter);
    }
}

void TS1::artikelansicht() {
  BitBtn2.setVisible(false);
  // Hiding the column also makes notices_shown() false, which keeps the remark "EMail" out of the
  // printed list.
  HyperGrid1.setColumnHidden(kNachricht, true);
}

void TS1::HyperGrid1EnterCell(int column, int r) {
  if (column == kNachricht && r >= 1) {
    col = column;
    row = r;
  } else {
    // Any other cell clears the stored position, so a click outside "Nachricht" cannot switch the
    // row that was chosen before.
    col = row = -1;
  }
}

// Whatever is not "Ja" becomes "Ja", an empty cell included.
void TS1::toggle(int r) { HyperGrid1.SetCells(kNachricht, r, HyperGrid1.Cells(kNachricht, r) == kJa ? kNein : kJa); }

void TS1::HyperGrid1Click() {
  if (col == kNachricht && row >= 1) toggle(row);
}

void TS1::HyperGrid1FixedCellClick(int column) {
  if (column != kNachricht) return;
  // A click on the title inverts row by row and does not set a common value: "Ja", "Nein", "Ja"
  // becomes "Nein", "Ja", "Nein".
  for (int r = 1; r < HyperGrid1.RowCount(); ++r) toggle(r);
}

bool TS1::notices_shown() const { return !HyperGrid1.isColumnHidden(kNachricht) && HyperGrid1.ColWidths(kNachricht) > 0; }

void TS1::frames(double y) {
  // Eleven edges give ten boxes, one for each heading and each tab of the list. The head positions
  // in work_list_head and the tabs in BitBtn1Click lie between these edges, so the three have to
  // be changed together.
  constexpr double kRaender[] = {1.5, 7.5, 9, 11, 12.5, 14, 15.5, 18, 22, 25, 28.2};
  for (size_t i = 0; i + 1 < std::size(kRaender); ++i) rw.Rectangle(kRaender[i], y, kRaender[i + 1], y + 0.6);
}

// Prints title and column heads of a page and returns in y the top of the first row: 2 for the
// head plus its height 0.6, so 2.6.
void TS1::work_list_head(double& y) {
  y = 1;
  rw.GoToXY(1.5, 1);
  rw.Print("Bearbeitungsliste \"Bestellte Artikel\"");
  y = 2;
  frames(y);
  const std::pair<double, const char*> heads[] = {{1.7, "Kunde"},        {7.6, "Vorgang"},  {9.1, "Bestelldatum"},
                                                  {11.15, "Position"},   {12.7, "Anzahl"},  {14.2, "Einheit"},
                                                  {15.7, "Artikelnummer"}, {18.2, "Bezeichnung"}, {22.2, "Telefon"},
                                                  {25.2, "Bemerkungen"}};
  for (const auto& [x, text] : heads) {
    rw.GoToXY(x, y + 0.1);
    rw.Print(text);
  }
  y += 0.6;
}

void TS1::BitBtn1Click() {
  if (setting(kDruckerauswahl) == "TRUE") {
    pd.Copies = 1;
    // Cancelling leaves before StartDoc, so no empty job is started.
    if (!report::run_printer_dialog(pd)) return;
  }
  rw.SetUnits(uMM);
  rw.SetOrientation(poLandscape);
  rw.SetTopMargin(0);
  rw.SetBottomMargin(0);
  rw.SetLeftMargin(0);
  rw.SetRightMargin(0);
  rw.LineWidth = lwFine;
  rw.StartDoc();
  rw.SetFont("Arial", 10);
  rw.ClearTabs();
  const std::pair<double, TJustify> tabs[] = {{1.7, jLeft},   {8.9, jRight},  {10, jCenter},  {11.75, jCenter},
                                              {13.9, jRight}, {14.1, jLeft},  {15.6, jLeft},  {18.1, jLeft},
                                              {22.1, jLeft},  {25.1, jLeft}};
  // PrintTab below addresses these by their place in the list, counted from 1: tab 2 is the
  // right-aligned one at 8.9 for the operation.
  for (const auto& [x, justify] : tabs) rw.SetTab(x, justify);
  double y = 0;
  work_list_head(y);
  std::string vorgang, kunde;
  bool first = true;
  const bool notices = notices_shown();
  for (int r = 1; r < HyperGrid1.RowCount(); ++r) {
    // Rows start at 2.6 and step by 0.6. The 28th begins at 18.8 and still fits the test, the next
    // would begin at 19.4 and opens a new page. As the test comes before a row is printed, no page
    // with a head alone follows the last row.
    if (y >= 19) {
      rw.NewPage();
      work_list_head(y);
      vorgang.clear();
      kunde.clear();
      // Makes the first row of the new page print customer and operation again, even if they
      // continue from the page before. Clearing the strings alone would not do for a row whose
      // cells are empty.
      first = true;
    }
    const bool neuer_vorgang = first || HyperGrid1.Cells(kVorgang, r) != vorgang;
    const bool neuer_kunde = first || HyperGrid1.Cells(kKunde, r) != kunde;
    first = false;
    vorgang = HyperGrid1.Cells(kVorgang, r);
    kunde = HyperGrid1.Cells(kKunde, r);
    frames(y);
    rw.GotoY(y + 0.1);
    // Repeated values are left out. For one customer with operations 1120, 1120 and 1121, the
    // first row prints everything, the second only its position data, and the third the operation
    // and order date but neither customer nor telephone.
    if (neuer_vorgang && neuer_kunde) rw.PrintTab(1, shortened(kunde, 30, 30));
    if (neuer_vorgang) {
      rw.PrintTab(2, vorgang);
      rw.PrintTab(3, HyperGrid1.Cells(kBestellung, r));
    }
    rw.PrintTab(4, HyperGrid1.Cells(kPosition, r));
    rw.PrintTab(5, HyperGrid1.Cells(kAnzahl, r));
    rw.PrintTab(6, HyperGrid1.Cells(kEinheit, r));
    rw.PrintTab(7, shortened(HyperGrid1.Cells(kArtikel, r), 15, 13));
    rw.PrintTab(8, shortened(HyperGrid1.Cells(kBezeichnung, r), 22, 20));
    if (neuer_vorgang && neuer_kunde) rw.PrintTab(9, shortened(HyperGrid1.Cells(kTelefon, r), 30, 30));
    if (notices && HyperGrid1.Cells(kNachricht, r) == kJa) rw.PrintTab(10, "EMail");
    y += 0.6;
  }
  rw.EndDoc();
  rw.ClearTabs();
}

std::string TS1::fillin(int kunde, const std::string& text) const {
  return report::fill_in(text, {{"ANREDE", false, [&] { return C1->getBriefAnrede(kunde, 0); }}});
}

// Builds the HTML from the grid cells of the given rows, which are grid row numbers from 1. The
// body list must stay unsorted and keep duplicates, because tags such as the row ends recur and
// their order is the document. The pieces are joined without line breaks.
std::string TS1::notice(int kunde, const std::vector<int>& rows) const {
  TStringList body;
  for (const char* head : {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">",
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\">", "<head>",
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />",
                           "<title>Einlieferungsbenachrichtigung</title>", "</head>", "<body>",
                           "<font face=\"Arial, Helvetica, sans-serif\">"})
    body.Add(head);
  // The salutation is filled in first and escaped afterwards, so that special characters in the
  // customer's name cannot break the markup.
  body.Add("<p>" + xml_text(fillin(kunde, "ANREDE")) + "</p>");
  // The umlaut as a character reference: a named one would need the DTD,
  // which a mail reader does not load.
  body.Add("<p>Ihre Bestellung hat unser Lager erreicht und wird in K&#252;rze versendet/ kann abgeholt werden. Es "
           "handelt sich um:</p>");
  for (const char* head : {"<table width=\"808\" border=\"1\" frame=\"hsides\" cellspacing=\"0\" cellpadding=\"3\">",
                           "<tr>", "<th width=\"64\" scope=\"col\">Bestelldatum</th>",
                           "<th width=\"41\" scope=\"col\">Pos.</th>", "<th width=\"50\" scope=\"col\">Anzahl</th>",
                           "<th width=\"54\" scope=\"col\">Einheit</th>",
                           "<th width=\"150\" scope=\"col\"><div align=\"left\">Artikel-Nr.</div></th>",
                           "<th width=\"429\" scope=\"col\"><div align=\"left\">Artikel</div></th>", "</tr>"})
    body.Add(head);
  // These columns must follow the order of the six headings above, which begins with the order
  // date and not with the customer.
  const std::pair<int, const char*> cells[] = {{kBestellung, "<td><div align=\"center\">"},
                                               {kPosition, "<td><div align=\"left\">"},
                                               {kAnzahl, "<td><div align=\"right\">"},
                                               {kEinheit, "<td><div align=\"left\">"},
                                               {kArtikel, "<td><div align=\"left\">"},
                                               {kBezeichnung, "<td><div align=\"left\">"}};
  for (const int r : rows) {
    body.Add("<tr>");
    for (const auto& [column, opening] : cells) body.Add(opening + xml_text(HyperGrid1.Cells(column, r)) + "</div></td>");
    body.Add("</tr>");
  }
  body.Add("</table>");
  body.Add("<p>Mit freundlichen Grüßen</p>");
  std::string names = "<p>" + xml_text(setting(1));
  // The second name line is optional; when it is empty, its line break is left out too.
  if (!setting(2).empty()) names += "<br />" + xml_text(setting(2));
  body.Add(names + "</p>");
  body.Add("<p>" + xml_text(setting(3)) + "<br />");
  body.Add(xml_text(setting(4)) + " " + xml_text(setting(5)) + "</p>");
  body.Add("<p>Telefon  " + xml_text(setting(7)) + "</p>");
  // The link is quoted with apostrophes, so it relies on xml_text escaping these as well.
  body.Add("<a href='mailto:" + xml_text(setting(9)) + "'>" + xml_text(setting(9)) + "</a>");
  for (const char* foot : {"</font>", "</body>", "</html>"}) body.Add(foot);
  return stringlisttostring(body);
}

// Sends one mail per run of marked rows with the same customer. If rows 1 and 2 belong to customer
// 12 and row 4 to 15, reaching row 4 sends rows 1 and 2, and the call after the loop sends row 4.
void TS1::BitBtn2Click() {
  int kunde = -1;
  std::vector<int> rows;
  const auto send = [&] {
    // The empty list covers the first change from -1 and a grid without marks. A customer not
    // found in KK gets no mail and the run goes on. FindKey also positions KK for the fields read
    // below.
    if (rows.empty() || !C1->KK.FindKey({TVariant(kunde)})) return;
    report::document_mail mail;
    mail.address = C1->KK.FieldByName("Email").AsString();
    mail.name = C1->KK.FieldByName("Name1").AsString();
    mail.body = notice(kunde, rows);
    mail.subject = kBetreff;
    report::send_document(mail);
  };
  for (int r = 1; r < HyperGrid1.RowCount(); ++r) {
    if (HyperGrid1.Cells(kNachricht, r) != kJa) continue;
    const std::string text = HyperGrid1.Cells(kKunde, r);
    const int nr = StrToIntDef(text.substr(0, text.find(' ')), 0);
    if (nr != kunde) {
      send();
      rows.clear();
      kunde = nr;
    }
    rows.push_back(r);
  }
  send();
}
