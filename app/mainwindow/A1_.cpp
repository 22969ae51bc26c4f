/*
 * Builds the main window with its four pages for sales, purchases, returns and stock, and steers
 * which of their controls are usable. The constructor creates the menu, lays out the pages with
 * fixed pixel positions and registers the window messages; FormCreate then ties the grid columns
 * to their header sections and binds data and events, and FormShow sets the state that depends on
 * settings and on the read-only condition. After that, input reaches the window through button
 * signals, header callbacks and eventFilter, which share the list headers_. The data modules B1
 * and C1 are globals that may be null, so they are tested before use here.
 */
#include "app/mainwindow/A1_.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Sizes_.h"
#include "app/session/warnung_.h"
#include "platform/rtl/DateTime.h"

// Set by the constructor and cleared by the destructor, there only while it still points to the
// same window.
TA1* A1_form = nullptr;

namespace {

// Sizes in pixels. The rows of a page are stacked by adding these heights, so a changed row moves
// the ones below it by itself.
constexpr int kSalesButtonColumn = 169;
constexpr int kSalesBottomStrip = 92;
constexpr int kSalesHeadRow = 25;
constexpr int kSalesAddressArea = 160;
constexpr int kSalesOrderRow = 35;
constexpr int kPurchaseButtonColumn = 147;
constexpr int kPurchaseBottomStrip = 76;
constexpr int kPurchaseHeadRow = 34;
constexpr int kPurchaseSupplierArea = 144;
constexpr int kPurchaseDateRow = 32;
constexpr int kHeaderHeight = 17;
constexpr int kPlusWidth = 18;
constexpr int kKundenlisteMin = 84;

// Both tax boxes, VKSteuer and EKSteuer, are filled from this list and so offer the same entries
// in the same order. The texts are UTF-8 and need fromUtf8 for their umlauts.
const char* const kSteuerItems[] = {"normal", "ermäßigt", "steuerfrei", "§24 Forstw.",
                                    "§24 Landw.", "§24 sonst.", "Neues Fahrzeug"};

// A negative width or height becomes 0, while left and top pass unchanged.
void place(QWidget& widget, int left, int top, int width, int height) {
  widget.setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void fill_steuer(TDBComboBox& box) {
  for (const char* item : kSteuerItems) box.addItem(QString::fromUtf8(item));
}

}  // namespace

// Members are built in the order the class declares them, not in the order of this list. A parent
// must therefore be declared before its children: VKUPos, for one, calls DBCtrlGrid1.Panel() and
// needs the finished grid.
TA1::TA1()
    : MainMenu1(this),
      PageControl1(this),
      Panel1(&TabSheet1), Panel2(&TabSheet1), Panel3(&TabSheet1),
      Panel4(&Panel1), Panel5(&Panel1), Panel6(&Panel1), Panel7(&Panel1),
      Panel8(&Panel2), Panel9(&TabSheet1), Panel10(&TabSheet1), Serienliste(&TabSheet1),
      Panel11(&Panel5), Panel12(&Panel5), Panel13(&Panel5),
      Anwenden(&Panel9),
      DBEditNr(&Panel4), StatusB(&Panel4), StatusL(&Panel4), StatusR(&Panel4),
      Auftraege(&Panel4), Vorheriger(&Panel4), Naechster(&Panel4), Letzter(&Panel4), Neu(&Panel4),
      Loeschen(&Panel4),
      DBEdit2(&Panel11), Kundenliste(&Panel11), DBEdit3(&Panel11), DBEdit4(&Panel11), DBEdit5(&Panel11),
      DBEdit6(&Panel11),
      DBEdit44(&Panel12), DBEdit45(&Panel12), DBEdit46(&Panel12), DBEdit47(&Panel12),
      DBComboBox1(&Panel13), DBComboBox2(&Panel13), DBEdit8(&Panel13),
      DBEdit9(&Panel6), DBEdit10(&Panel6), DBEdit11(&Panel6), DBEditRetoure(&Panel6),
      LabelBestDatum(&Panel6), LabelBestNummer(&Panel6), LabelBesteller(&Panel6), LabelKundennr(&Panel11),
      LabelLieferanschrift(&Panel12), LabelPreisstufe(&Panel13),
      HeaderControl1(&Panel7), HeaderControl2(&Panel7), DBCtrlGrid1(&Panel7),
      VKUPos(&DBCtrlGrid1.Panel()), VKArtikel(&DBCtrlGrid1.Panel()), VKAnzahl(&DBCtrlGrid1.Panel()),
      VKEinheit(&DBCtrlGrid1.Panel()), VKBezeichnung(&DBCtrlGrid1.Panel()), VKSNR(&DBCtrlGrid1.Panel()),
      VKLpreis(&DBCtrlGrid1.Panel()), VKRabatt(&DBCtrlGrid1.Panel()), VKEpreis(&DBCtrlGrid1.Panel()),
      VKGPreis(&DBCtrlGrid1.Panel()), VKSteuer(&DBCtrlGrid1.Panel()),
      VKPlus(&Panel7), VKMinus(&Panel7),
      VKDupl(&Panel2), VKSerie(&Panel2),
      Angebot(&Panel2), Bestaetigung(&Panel2), BestellungVermerken(&Panel2), Lieferung(&Panel2),
      Adressetikett(&Panel2), Rechnung(&Panel2), Versandmitteilung(&Panel2), RechnungLieferung(&Panel2),
      Zahlungseingang(&Panel2), VKVorlageHin(&Panel2), VKVorlageZurueck(&Panel2),
      Versandart(&Panel3), Zahlungsart(&Panel3),
      Versandkosten(&Panel3), Verpackung(&Panel3), Kostenstelle(&Panel3), GesamtNetto(&Panel3),
      Umsatzsteuer(&Panel3), GesamtBrutto(&Panel3),
      Panel21(&TabSheet2), Panel22(&TabSheet2), Panel23(&TabSheet2),
      Panel24(&Panel21), Panel25(&Panel21), Panel26(&Panel21), Panel27(&Panel21),
      HeaderControl3(&Panel27), HeaderControl4(&Panel27), DBCtrlGrid2(&Panel27),
      EKUPos(&DBCtrlGrid2.Panel()), EKArtikel(&DBCtrlGrid2.Panel()), EKBestell(&DBCtrlGrid2.Panel()),
      EKAnzahl(&DBCtrlGrid2.Panel()), EKEinheit(&DBCtrlGrid2.Panel()), EKBezeichnung(&DBCtrlGrid2.Panel()),
      EKSNR(&DBCtrlGrid2.Panel()), EKLpreis(&DBCtrlGrid2.Panel()), EKRabatt(&DBCtrlGrid2.Panel()),
      EKEpreis(&DBCtrlGrid2.Panel()), EKGPreis(&DBCtrlGrid2.Panel()), EKSteuer(&DBCtrlGrid2.Panel()),
      EKPlus(&Panel27), EKMinus(&Panel27),
      Bestellung(&Panel22), Bestaetigungseingang(&Panel22), Lieferungseingang(&Panel22),
      Rechnungseingang(&Panel22), GutschriftErteilen(&Panel22), Zahlung(&Panel22), EKVorlageHin(&Panel22),
      EKVorlageZurueck(&Panel22), Zahlungswunsch(&Panel23),
      Panel31(&TabSheet3), Panel32(&TabSheet3), Panel33(&TabSheet3), Panel34(&TabSheet3),
      HeaderControl6(&Panel33), DBCtrlGrid4(&Panel33),
      RetAnzahl(&DBCtrlGrid4.Panel()), RetArtikel(&DBCtrlGrid4.Panel()), RetBezeichnung(&DBCtrlGrid4.Panel()),
      RetEPreis(&DBCtrlGrid4.Panel()),
      Verkauf(&Panel32), RetoureAktion(&Panel34), VerkaufStornieren(&Panel34), LabelVorgang(&Panel32),
      LabelPartner(&Panel32), RetPartner(&Panel32), RetLangname(&Panel32),
      Panel41(&TabSheet4), LagerSpeed(&Panel41) {
  SetName("A1");
  // The window is shown modally but is no dialog: an Escape left over from
  // a closed form never ends the session ("&Beenden" and the close box do).
  SetEscapeCloses(false);
  // Both globals are set before the pages are built, so code called from the build methods already
  // finds the window.
  A1_form = this;
  A1 = this;
  SetClientSize(design_width, design_height);

  QMenu* datei = MainMenu1.addMenu("&Datei");
  Beenden1 = datei->addAction("&Beenden");
  Abbrechen1 = datei->addAction("&Abbrechen ohne zu speichern");
  connect(Beenden1, &QAction::triggered, this, [this] { ui::guarded([this] { beenden(); }); });
  connect(Abbrechen1, &QAction::triggered, this, [this] { ui::guarded([this] { abbrechen(); }); });
  build_menu();

  PageControl1.addTab(&TabSheet1, "Ausgang (Abwicklung)");
  PageControl1.addTab(&TabSheet2, "Eingang (Abwicklung)");
  PageControl1.addTab(&TabSheet3, "Retouren");
  PageControl1.addTab(&TabSheet4, "Lagervorgänge");
  // Connected only after the four tabs are in: adding the first tab to an empty QTabWidget already
  // changes the current page and would call PageControl1Change before the pages are built.
  connect(&PageControl1, &QTabWidget::currentChanged, this,
          [this](int) { ui::guarded([this] { PageControl1Change(); }); });

  build_sales_page();
  build_purchase_page();
  build_returns_page();
  build_stock_page();
  build_series_controls();
  build_purchase_fields();

  OnMessage(ZR_ChangeZA, [this](TMessage& m) { ZR_ChangeZA_(m); });
  OnMessage(ZR_Serienliste, [this](TMessage& m) { ZR_Serienliste_(m); });
  OnMessage(WMKundevorhanden, [this](TMessage& m) { WMKundevorhanden_(m); });
  OnMessage(ZR_RefreshVK, [this](TMessage& m) { ZR_RefreshVK_(m); });
  OnMessage(data::main_window_port::ZR_RefreshEK, [this](TMessage& m) { ZR_RefreshEK_(m); });
  OnMessage(WM_PostVKPOS, [this](TMessage& m) { WM_PostVKPOS_(m); });
}

TA1::~TA1() {
  // The pages go before the tab control (their removal is no page change),
  // and a focused field leaving with them is no leaving of the field.
  DetachFromControls();
  fenster_freigeben();
  // Cuts every connection from the application object to this window, so that no application
  // signal arrives while its members are being destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  // eventFilter goes through this list on focus changes, and its entries point to controls that
  // are about to go. With the list empty there is nothing left to touch.
  headers_.clear();
  // A window created in the meantime may have taken over the pointer; it is then left alone.
  if (A1 == this) A1 = nullptr;
  if (A1_form == this) A1_form = nullptr;
  // The data sources belong to B1, which can live longer than the window. Without this a later
  // data change could call a handler of a destroyed form.
  if (B1 != nullptr) B1->VKsource.OnDataChange = nullptr;
  if (B1 != nullptr) B1->EKsource.OnDataChange = nullptr;
}

// Sets sizes, captions and header sections of the sales page. Rows of similar controls are placed
// in loops with a running x or y, so a control added to a list shifts those after it. The controls
// inside the grid are not placed here; FormCreate aligns them with the header sections.
void TA1::build_sales_page() {
  place(Panel2, 0, 0, kSalesButtonColumn, 490);
  place(Panel3, 0, 0, design_width, kSalesBottomStrip);
  place(Panel4, 0, 0, 745, kSalesHeadRow);
  place(Panel5, 0, kSalesHeadRow, 745, kSalesAddressArea);
  place(Panel6, 0, kSalesHeadRow + kSalesAddressArea, 745, kSalesOrderRow);
  // The position area starts below head, address and order rows, at 25 + 160 + 35 = 220.
  place(Panel7, 0, kSalesHeadRow + kSalesAddressArea + kSalesOrderRow, 745, 250);
  Panel8.hide();
  Panel9.hide();
  Panel10.hide();
  Serienliste.hide();
  Anwenden.setText("Anwenden");
  place(Anwenden, 0, 0, 90, 25);

  // head row
  auto* nr = new QLabel("Ausgang Nr.", &Panel4);
  nr->setBuddy(&DBEditNr);
  place(*nr, 4, 5, 70, 16);
  DBEditNr.SetReadOnly(true);
  place(DBEditNr, 76, 2, 70, 21);
  int x = 152;
  for (QLabel* letter : {&StatusB, &StatusL, &StatusR}) {
    letter->setAlignment(Qt::AlignCenter);
    letter->setAutoFillBackground(true);
    place(*letter, x, 3, 18, 19);
    x += 20;
  }
  StatusB.setText("B");
  StatusL.setText("L");
  StatusR.setText("R");
  Auftraege.setText("Aufträge");
  Vorheriger.setText("<");
  Naechster.setText(">");
  Letzter.setText(">|");
  Neu.setText("Neu");
  Loeschen.setText("Löschen");
  x = 220;
  // Each button starts 2 pixels after the one before: Aufträge at 220, then 292, 319, 346, Neu at
  // 373 and Löschen at 435.
  for (auto [button, width] : {std::pair{&Auftraege, 70}, {&Vorheriger, 25}, {&Naechster, 25}, {&Letzter, 25},
                               {&Neu, 60}, {&Loeschen, 60}}) {
    place(*button, x, 1, width, 23);
    x += width + 2;
  }

  // address area: customer, delivery address, tax and price
  LabelKundennr.setText("Kundennr.");
  LabelKundennr.setBuddy(&DBEdit2);
  place(LabelKundennr, 4, 7, 60, 16);
  place(DBEdit2, 66, 4, 60, 21);
  Kundenliste.setText("Kundenliste");
  place(Kundenliste, 126, 3, kKundenlisteMin, 23);
  int y = 28;
  // The fields stand at 28, 54, 80 and 106, the same heights as the delivery address below, so
  // that the two addresses line up row by row.
  for (TDBEdit* edit : {&DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6}) {
    place(*edit, 4, y, 200, 21);
    y += 26;
  }
  LabelLieferanschrift.setText("Lieferanschrift");
  LabelLieferanschrift.setBuddy(&DBEdit44);
  place(LabelLieferanschrift, 4, 6, 120, 16);
  y = 28;
  for (TDBEdit* edit : {&DBEdit44, &DBEdit45, &DBEdit46, &DBEdit47}) {
    place(*edit, 4, y, 200, 21);
    y += 26;
  }
  y = 4;
  LabelPreisstufe.setText("Preisstufe");
  // A null text stands for the member LabelPreisstufe, which has its caption already; the other
  // two rows get a label of their own, owned by Panel13.
  for (auto [text, widget] : {std::pair<const char*, QWidget*>{"Steuer", &DBComboBox1},
                              {nullptr, &DBComboBox2}, {"USt-Id-Nummer", &DBEdit8}}) {
    QLabel* label = text != nullptr ? new QLabel(QString::fromUtf8(text), &Panel13) : &LabelPreisstufe;
    label->setBuddy(widget);
    place(*label, 4, y + 3, 90, 16);
    place(*widget, 96, y, 100, 21);
    y += 28;
  }

  // order row
  x = 4;
  for (auto [label, edit] : {std::pair{&LabelBestDatum, &DBEdit9}, {&LabelBestNummer, &DBEdit10},
                             {&LabelBesteller, &DBEdit11}}) {
    label->setBuddy(edit);
    place(*label, x, 9, 82, 16);
    place(*edit, x + 84, 6, 120, 21);
    x += 214;
  }
  // Lies exactly on top of DBEdit11, so only one of the two should be visible at a time. The
  // geometry is copied, so this has to follow the loop that places DBEdit11.
  DBEditRetoure.setGeometry(DBEdit11.geometry());
  DBEditRetoure.hide();
  LabelBestDatum.setText("Bestelldatum");
  LabelBestNummer.setText("Bestellnummer");
  LabelBesteller.setText("Besteller");

  // position area
  place(HeaderControl1, 0, 0, 727, kHeaderHeight);
  place(HeaderControl2, 0, kHeaderHeight, 727, kHeaderHeight);
  // An article number is read from its start: its column holds a whole
  // key with both variants ("4711*0000*0000").
  HeaderControl1.SetSections({{"Pos", 50}, {"Artikelnr.", 110}, {"Anzahl", 50}, {"Einh.", 40}, {"Bezeichnung", 536}});
  // The sections are matched by index with the controls in HSub2, as those of HeaderControl1 are
  // with HSub1. A section added or moved here needs the same change in FormCreate; the empty first
  // caption belongs to VKSNR.
  HeaderControl2.SetSections({{"", 40}, {"Listenpreis(brutto)", 90}, {"Rabatt (%)", 90},
                              {"Einzelpreis(netto)", 90}, {"Gesamtpreis(netto)", 90}, {"Steuer", 70}});
  place(DBCtrlGrid1, 0, 2 * kHeaderHeight, 728, 200);
  // Holds two lines of controls 19 pixels high: FormCreate puts them at 1 and 20, so the lower one
  // ends at 39.
  DBCtrlGrid1.SetPanelHeight(40);
  VKSNR.SetCaption("SNR...");
  fill_steuer(VKSteuer);
  VKGPreis.SetReadOnly(true);
  VKPlus.setText("+");
  VKMinus.setText("-");
  place(VKPlus, 728, 0, kPlusWidth, kHeaderHeight);
  place(VKMinus, 728, kHeaderHeight, kPlusWidth, kHeaderHeight);

  // button column and bottom strip
  VKDupl.setText("Dupl.");
  VKSerie.setText("Serie");
  place(VKDupl, 4, 2, 78, 22);
  place(VKSerie, 86, 2, 78, 22);
  Angebot.setText("Angebot");
  Bestaetigung.setText("Bestätigung");
  BestellungVermerken.setText("Bestellung vermerken");
  Lieferung.setText("Lieferung/Lieferschein");
  Adressetikett.setText("Adressetikett");
  Rechnung.setText("Rechnung");
  Versandmitteilung.setText(caption_versandmitteilung);
  // The doubled character shows as a single "&"; a lone one would be taken as the mark of a
  // shortcut key.
  RechnungLieferung.setText("Rechnung && Lieferung");
  Zahlungseingang.setText("Zahlungseingang");
  y = 32;
  // Nine buttons in steps of 34 run from 32 to 304 and leave y at 338, so the two template buttons
  // follow at 346.
  for (QPushButton* button : {&Angebot, &Bestaetigung, &BestellungVermerken, &Lieferung, &Adressetikett,
                              &Rechnung, &Versandmitteilung, &RechnungLieferung, &Zahlungseingang}) {
    place(*button, 6, y, kSalesButtonColumn - 12, 30);
    y += 34;
  }
  VKVorlageHin.setText("->");
  VKVorlageZurueck.setText("<-");
  place(VKVorlageHin, 6, y + 8, 74, 30);
  place(VKVorlageZurueck, 88, y + 8, 74, 30);

  x = 4;
  for (auto [text, widget, width] :
       {std::tuple<const char*, QWidget*, int>{"Versandart", &Versandart, 120}, {"Zahlungsart", &Zahlungsart, 120},
        {"Versandkosten", &Versandkosten, 70}, {"Verpackung", &Verpackung, 70},
        {"Kostenstelle", &Kostenstelle, 60}}) {
    auto* label = new QLabel(text, &Panel3);
    label->setBuddy(widget);
    // A caption wider than its field keeps its whole text; the next column moves on.
    const int label_width = std::max(width, label->sizeHint().width());
    // The label may be wider than its field. With a field of 70 and a text of 76, the next column
    // starts 82 further right instead of 76, and the field itself stays at 70.
    place(*label, x, 6, label_width, 16);
    place(*widget, x, 24, width, 21);
    x += label_width + 6;
  }
  y = 4;
  for (auto [text, edit] : {std::pair{"Gesamt netto", &GesamtNetto}, {"Umsatzsteuer", &Umsatzsteuer},
                            {"Gesamt brutto", &GesamtBrutto}}) {
    auto* label = new QLabel(text, &Panel3);
    label->setBuddy(edit);
    place(*label, 620, y + 3, 90, 16);
    // The three totals are for display only; the user cannot type into them.
    edit->SetReadOnly(true);
    place(*edit, 712, y, 90, 21);
    y += 28;
  }
}

// Does for the purchase page what build_sales_page does for sales, with an order number column
// more in the upper header. Most entry fields of the page are only named here as partners of their
// labels and get no position.
void TA1::build_purchase_page() {
  place(Panel22, 0, 0, kPurchaseButtonColumn, 500);
  place(Panel23, 0, 0, design_width, kPurchaseBottomStrip);
  place(Panel24, 0, 0, 767, kPurchaseHeadRow);
  place(Panel25, 0, kPurchaseHeadRow, 767, kPurchaseSupplierArea);
  place(Panel26, 0, kPurchaseHeadRow + kPurchaseSupplierArea, 767, kPurchaseDateRow);
  // The position area starts at 34 + 144 + 32 = 210.
  place(Panel27, 0, kPurchaseHeadRow + kPurchaseSupplierArea + kPurchaseDateRow, 767, 250);
  auto* nr = new QLabel("Eingang Nr.", &Panel24);
  nr->setBuddy(&DBEditEKNr);
  place(*nr, 4, 9, 70, 16);

  place(HeaderControl3, 0, 0, 749, kHeaderHeight);
  place(HeaderControl4, 0, kHeaderHeight, 749, kHeaderHeight);
  // The order must stay that of HSub1a in FormCreate, where "Bestellnr." has its partner EKBestell
  // in third place.
  HeaderControl3.SetSections({{"Pos", 50}, {"Artikelnr.", 110}, {"Bestellnr.", 80}, {"Anzahl", 50},
                              {"Einh.", 40}, {"Bezeichnung", 456}});
  HeaderControl4.SetSections({{"", 40}, {"Listenpreis(brutto)", 90}, {"Rabatt (%)", 90},
                              {"Einzelpreis(netto)", 90}, {"Gesamtpreis(netto)", 90}, {"Steuer", 70}});
  place(DBCtrlGrid2, 0, 2 * kHeaderHeight, 750, 200);
  // Two pixels more than on the sales page: the second line starts at 21 and ends at 40.
  DBCtrlGrid2.SetPanelHeight(42);
  EKSNR.SetCaption("SNR...");
  fill_steuer(EKSteuer);
  EKPlus.setText("+");
  EKMinus.setText("-");
  place(EKPlus, 750, 0, kPlusWidth, kHeaderHeight);
  place(EKMinus, 750, kHeaderHeight, kPlusWidth, kHeaderHeight);

  Bestellung.setText("Bestellung");
  Bestaetigungseingang.setText("Bestätigungseing.");
  Lieferungseingang.setText("Lieferungseingang");
  Rechnungseingang.setText("Rechnungseingang");
  GutschriftErteilen.setText("Gutschrift erteilen");
  Zahlung.setText("Zahlung");
  int y = 32;
  for (QPushButton* button : {&Bestellung, &Bestaetigungseingang, &Lieferungseingang, &Rechnungseingang,
                              &GutschriftErteilen, &Zahlung}) {
    place(*button, 6, y, kPurchaseButtonColumn - 12, 30);
    y += 34;
  }
  EKVorlageHin.setText("->");
  EKVorlageZurueck.setText("<-");
  place(EKVorlageHin, 6, y + 8, 64, 30);
  place(EKVorlageZurueck, 76, y + 8, 64, 30);

  int x = 4;
  for (auto [text, widget] : {std::pair<const char*, QWidget*>{"Lieferbeding.", &EKVersandart},
                              {"Versandkosten", &EKVersandkosten}, {"Verpackung", &EKVerpackung},
                              {"Zahlungswunsch", &Zahlungswunsch}, {"Kostenstelle", &EKKostenstelle}}) {
    auto* label = new QLabel(text, &Panel23);
    label->setBuddy(widget);
    place(*label, x, 6, 100, 16);
    x += 106;
  }
  // 322 is the left edge of the fourth label, 4 + 3 * 106, so the box stands under its caption. A
  // change of the step or of the label order has to be repeated here.
  place(Zahlungswunsch, 322, 24, 100, 21);
}

// Four strips lie below each other, from 0, 40, 80 and 480. LabelVorgang, LabelPartner and
// RetoureAktion get no text here, because it depends on the Verkauf switch; checkspeedbuttons sets
// it.
void TA1::build_returns_page() {
  place(Panel31, 0, 0, design_width, 40);
  place(Panel32, 0, 40, design_width, 40);
  place(Panel33, 0, 80, design_width, 400);
  place(Panel34, 0, 480, design_width, 40);
  Verkauf.setText("Verkauf");
  Verkauf.setCheckable(true);
  Verkauf.setChecked(true);
  place(Verkauf, 8, 8, 80, 24);
  place(LabelVorgang, 184, 12, 70, 16);
  place(LabelPartner, 420, 12, 60, 16);
  LabelVorgang.setBuddy(&RetNr);
  LabelPartner.setBuddy(&RetPartner);
  place(RetPartner, 482, 9, 80, 21);
  place(RetLangname, 570, 12, 300, 16);
  build_returns_entry();
  place(RetoureAktion, 176, 8, 160, 26);
  VerkaufStornieren.setText("Verkauf stornieren");
  place(VerkaufStornieren, 344, 8, 160, 26);
  place(HeaderControl6, 0, 0, 465, kHeaderHeight);
  // The four widths add up to 465, the width of the header, and belong in this order to the
  // controls in HSub6.
  HeaderControl6.SetSections({{"Anzahl", 80}, {"Artikel", 100}, {"Bezeichnung", 170}, {"Erstattung/ Einheit", 115}});
  place(DBCtrlGrid4, 0, kHeaderHeight, 466, 350);
  DBCtrlGrid4.SetPanelHeight(35);
}

void TA1::build_stock_page() {
  place(Panel41, 0, 0, 360, 250);
  // "Produktion" into stock stands left above the picture button; the other
  // five fill the right column, production out of stock third.
  const char* const texts[] = {"Produktion", "Umwandlung", "Verbrauch", "Produktion", "Schwund",
                               "Ersatz / Garantie"};
  // The index is what LagerClick receives, and it alone tells the two "Produktion" buttons, 0 and
  // 3, apart; do not reorder the texts without that method. Index 0 stands on the left, while 1 to
  // 5 stand on the right at 20, 64, 108, 152 and 196.
  for (size_t i = 0; i < Lagerbuttons.size(); ++i) {
    Lagerbuttons[i] = new QPushButton(texts[i], &Panel41);
    if (i == 0) place(*Lagerbuttons[i], 12, 20, 160, 30);
    else place(*Lagerbuttons[i], 188, 20 + 44 * static_cast<int>(i - 1), 160, 30);
    // The index is captured by value, so each button keeps its own number after the loop has moved
    // on.
    connect(Lagerbuttons[i], &QPushButton::clicked, this, [this, i] { ui::guarded([this, i] { LagerClick(i); }); });
  }
  place(LagerSpeed, 12, 58, 160, 172);
}

// Second stage of the setup, after the constructor has built the pages: it resets the state of the
// operation, fills the column lists, aligns the rows with the headers and then binds data, events
// and colours. The column lists must be filled before bind_header, which installs the event filter
// on their controls.
void TA1::FormCreate() {
  exiter = false;
  VKlastupos.clear();
  EKlastupos.clear();
  ismultiplicated = false;
  VKsperreaufgehoben = false;
  EKsperreaufgehoben = false;

  // Each list follows the sections of its header one to one, since the loop below reads it by
  // section index. A list shorter than its header would be read past its end.
  HSub1 = {&VKUPos, &VKArtikel, &VKAnzahl, &VKEinheit, &VKBezeichnung};
  HSub2 = {&VKSNR, &VKLpreis, &VKRabatt, &VKEpreis, &VKGPreis, &VKSteuer};
  HSub1a = {&EKUPos, &EKArtikel, &EKBestell, &EKAnzahl, &EKEinheit, &EKBezeichnung};
  HSub2a = {&EKSNR, &EKLpreis, &EKRabatt, &EKEpreis, &EKGPreis, &EKSteuer};
  HSub6 = {&RetAnzahl, &RetArtikel, &RetBezeichnung, &RetEPreis};
  // The rows' controls start at their sections: line one under the upper
  // header, line two under the lower one.
  for (auto [header, columns, top] :
       {std::tuple{&HeaderControl1, &HSub1, 1}, {&HeaderControl2, &HSub2, 20}, {&HeaderControl3, &HSub1a, 1},
        {&HeaderControl4, &HSub2a, 21}, {&HeaderControl6, &HSub6, 6}}) {
    // The control takes over left edge and width of its section: VKArtikel, section 1 of
    // HeaderControl1, starts where "Pos" ends, at 50, and is 110 wide.
    for (int i = 0; i < header->SectionCount(); ++i)
      place(*(*columns)[static_cast<size_t>(i)], header->SectionLeft(i), top, header->SectionWidth(i), 19);
  }
  bind_header({&HeaderControl1, &HSub1, &VKPlus, &VKMinus, &DBCtrlGrid1, 0, 3, false});
  bind_header({&HeaderControl2, &HSub2, &VKPlus, &VKMinus, &DBCtrlGrid1, -1, -1, true});
  bind_header({&HeaderControl3, &HSub1a, &EKPlus, &EKMinus, &DBCtrlGrid2, 0, 4, false});
  bind_header({&HeaderControl4, &HSub2a, &EKPlus, &EKMinus, &DBCtrlGrid2, -1, -1, true});
  bind_header({&HeaderControl6, &HSub6, nullptr, nullptr, &DBCtrlGrid4, -1, -1, false});

  // Taken after the build methods have set the row heights, so these start as 40 and 35.
  pheight = DBCtrlGrid1.PanelHeight();
  pheight4 = DBCtrlGrid4.PanelHeight();

  // Without C1 the menu entry is hidden as well.
  Abonnements1->setVisible(C1 != nullptr && C1->abonnements());
  if (C1 != nullptr) C1->getsetprinter(1, "");
  bind_data();
  bind_sales_events();
  bind_kopf_events();
  bind_position_events();
  bind_series_events();
  bind_purchase_events();
  bind_template_events();
  bind_returns_events();
  bind_caption_clicks();

  SetColor(farbe);
  ApplyProgramLook();
  // Reads the colour of Panel7 only after SetColor and ApplyProgramLook, so that the grid takes
  // the colour the panel has in the end.
  ui::set_colour(DBCtrlGrid1, Panel7.Color());
}

// Stores the binding and connects the callbacks of its header. The lambdas capture b by value, and
// capturing a reference that way copies the object. They stay valid when a later push_back moves
// the elements of headers_, which a captured reference would not.
void TA1::bind_header(header_binding binding) {
  headers_.push_back(binding);
  const header_binding& b = headers_.back();
  THeaderControl& header = *b.header;
  header.OnDrawSection = [this, b](QPainter& painter, int section, const QRect& rect) {
    draw_section(b, painter, section, rect);
  };
  header.OnSectionClick = [this, b](int section) { ui::guarded([&] { section_click(b, section); }); };
  header.OnSectionResize = [this, b](int) { ui::guarded([&] { section_resize(b); }); };
  header.OnResize = [this, b] { ui::guarded([&] { HCResize(*b.header); }); };
  // The filter lets eventFilter see the focus and key events of the column controls. A column
  // without a control may be null and is skipped.
  for (QWidget* control : *b.columns)
    if (control != nullptr) control->installEventFilter(this);
}

// Sees the events of the watched controls before they do. Returning true swallows an event;
// otherwise it goes on to the form's own filter and the control. The order matters: the focus
// highlight and CaptionClick come first and do not stop the event, then come double clicks,
// leaving a field, keys and finally the two serial number panels.
bool TA1::eventFilter(QObject* watched, QEvent* event) {
  // The highlight of a header section follows the focus into its column.
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    // Both the loss and the gain of focus repaint the header, so the old highlight goes and the
    // new one appears. A control that is no column matches nothing.
    for (const header_binding& b : headers_) {
      for (QWidget* control : *b.columns)
        if (control == watched) b.header->viewport()->update();
    }
  }
  CaptionClick(watched, event);
  // The double click is swallowed after the customer list has been opened, so the field does not
  // also select a word.
  if (watched == &DBEdit2 && event->type() == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { KundenlisteClick(); });
    return true;
  }
  // The second press of a double click on "Neu" is no second new operation.
  if ((watched == &Neu || watched == &EKNeu) && event->type() == QEvent::MouseButtonDblClick) return true;
  if (watched == &DBEdit101 && event->type() == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { LieferantenClick(); });
    return true;
  }
  if (watched == &DBEdit2 && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching to another window or opening a popup takes the focus too, but the user has not
    // left the field, so DBEdit2Exit does not run then. The event itself is passed on in either
    // case.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ui::guarded([this] { DBEdit2Exit(); });
  }
  if (watched == &RetEPreis && event->type() == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { RetEPreisDblClick(); });
    return true;
  }
  if (watched == &VKArtikel && event->type() == QEvent::MouseButtonDblClick) {
    ui::guarded([this] { ArtikelauswahlClick(); });
    return true;
  }
  if (watched == &VKArtikel && event->type() == QEvent::KeyPress)
    leeren_artikel_ersetzen(VKArtikel, *static_cast<QKeyEvent*>(event));
  if (event->type() == QEvent::KeyPress && positionsfeld(qobject_cast<QWidget*>(watched))) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    bool handled = false;
    // For the article field ArtikelKeyDown has the first try, and PositionKeyDown is asked only if
    // that did not use the key. For other position fields only the second is called. Without B1
    // the result stays false and the key reaches the control normally.
    ui::guarded([&] { handled = B1 != nullptr && ((watched == &VKArtikel && ArtikelKeyDown(key, B1->VKPOS, Versandart)) ||
                                  PositionKeyDown(key, B1->VKPOS, VKArtikel)); });
    if (handled) return true;
  }
  for (auto [panel, click] : {std::pair{&VKSNR, &TA1::SNRClick}, std::pair{&EKSNR, &TA1::EKSNRClick}}) {
    // The click counts on release and only inside the panel, so a press can be called off by
    // dragging the mouse away.
    if (watched == panel && event->type() == QEvent::MouseButtonRelease &&
        panel->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      ui::guarded([this, click] { (this->*click)(); });
      return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

// Sets what can only be decided when the window appears: list lengths, the exit command, the
// captions of the returns page and the mail button. In condition 2 it also brings up the note that
// the data can only be viewed.
void TA1::FormShow() {
  // The two payment lists open long enough to show every method without scrolling. With a closed
  // or empty table the count is 0, and max turns it into at least one row.
  const int methods = B1 != nullptr && B1->IZA.Active() ? static_cast<int>(B1->IZA.RecordCount()) : 0;
  Zahlungsart.setMaxVisibleItems(std::max(1, methods));
  Zahlungswunsch.setMaxVisibleItems(std::max(1, methods));
  Panel8.setGeometry(Panel2.rect());
  // In condition 2 "Beenden" is greyed out, which leaves "Abbrechen ohne zu speichern" in the
  // menu.
  Beenden1->setEnabled(condition_ != 2);
  checkspeedbuttons();
  formset();
  // The shipping notice goes out by mail, so the button stays on only if the three settings 101,
  // 102 and 103 all have a value today. A button that is already off is not switched on here.
  if (Versandmitteilung.isEnabled() && C1 != nullptr) {
    const TDateTime today = Date();
    const bool mail = !C1->geteinstellungstr(101, 0, today).empty() &&
                      !C1->geteinstellungstr(103, 0, today).empty() &&
                      !C1->geteinstellungstr(102, 0, today).empty();
    Versandmitteilung.setEnabled(mail);
  }
  if (condition_ == 2 && warnung != nullptr) {
    warnung->Label1.setText(QString::fromUtf8(
        "Achtung! Da dieser Betrieb bereits von\r\neinem anderen Nutzer bearbeitet wird\r\noder es sich um "
        "einen Reservebe-\r\ntrieb handelt, können die Daten nur\r\nangesehen werden. Eventuelle Bear-\r\n"
        "beitungen gehen verloren."));
    warnung->Timer1.SetEnabled(true);
    // Puts the note 150 to the left of and 72 above the middle of the window: a window at 100 with
    // a width of 800 gives 100 + 400 - 150 = 350.
    warnung->SetLeft(Left() + Width() / 2 - 150);
    warnung->SetTop(Top() + Height() / 2 - 72);
    warnung->Show();
  }
}

void TA1::FormActivate() {
  VKaktualisiereStatus(false);
  EKaktualisierestatus(false);
}

void TA1::PageControl1Change() {
  if (PageControl1.currentWidget() == &TabSheet4) {
    // Stock bookings need an article, so the buttons are off while the article table is closed or
    // empty. This is worked out anew on each change to the page, as articles may have been added
    // in between.
    const bool articles = B1 != nullptr && B1->AST.Active() && !B1->AST.IsEmpty();
    for (QPushButton* button : Lagerbuttons) button->setEnabled(articles);
    LagerSpeed.setEnabled(articles);
  }
  formset();
}

// Returns and stock are not told apart; both give other.
TA1::page TA1::ActivePage() const {
  if (PageControl1.currentWidget() == &TabSheet1) return page::TabSheet1;
  if (PageControl1.currentWidget() == &TabSheet2) return page::TabSheet2;
  return page::other;
}

// Turns the returns page to sales or purchases after the state of Verkauf: captions, the source of
// the partner fields and the cancel button, which exists for sales only. RetNrChange comes last,
// so that it works with the new side. Without B1 only the captions and the button change.
void TA1::checkspeedbuttons() {
  const bool sales = Verkauf.isChecked();
  RetoureAktion.setText(sales ? "Retoure annehmen" : "Retoure veranlassen");
  LabelVorgang.setText(sales ? "Vorgang" : "Bestellung");
  LabelPartner.setText(sales ? "Kunde" : "Lieferant");
  if (B1 != nullptr) {
    RetPartner.SetDataSource(sales ? &B1->VKsource : &B1->EKsource);
    RetPartner.SetDataField(sales ? "Kunde" : "Lieferant");
    RetLangname.SetDataSource(sales ? &B1->VKsource : &B1->EKsource);
    RetLangname.SetDataField("Langname");
  }
  VerkaufStornieren.setVisible(sales);
  RetNrChange();
}

// --- button groups

std::vector<QPushButton*> TA1::vk_group() {
  // The one list of buttons that VKBTNS switches together. VKDupl and VKSerie are not in it and
  // stay as they are; a new button of this column that must rest during an action has to be added
  // here.
  return {&Angebot, &Bestaetigung, &BestellungVermerken, &Lieferung, &Adressetikett, &Rechnung,
          &Versandmitteilung, &RechnungLieferung, &Zahlungseingang, &VKVorlageHin, &VKVorlageZurueck};
}

std::vector<QPushButton*> TA1::ek_group() {
  return {&Bestellung, &Bestaetigungseingang, &Lieferungseingang, &Rechnungseingang, &GutschriftErteilen,
          &Zahlung, &EKVorlageHin, &EKVorlageZurueck};
}

// Sets the whole group to one state and ignores the first parameter. The state before is not
// remembered: true enables all eleven buttons, so a finer state has to be set after this call.
void TA1::VKBTNS(QObject*, bool enable) {
  for (QPushButton* button : vk_group()) button->setEnabled(enable);
}

void TA1::EKBTNS(QObject*, bool enable) {
  for (QPushButton* button : ek_group()) button->setEnabled(enable);
}

// --- port

int TA1::Tag(header_edit edit) const { return tags_[static_cast<size_t>(edit)]; }
// The enum value is the index into tags_, so each value must lie within that array; it is not
// checked.
void TA1::SetTag(header_edit edit, int tag) { tags_[static_cast<size_t>(edit)] = tag; }
// Puts the focus into the article field of the sales grid; focusDBEdit102 does the same for
// purchases.
void TA1::focusDBEdit1() { VKArtikel.setFocus(); }
void TA1::focusDBEdit102() { EKArtikel.setFocus(); }
