#pragma once
// The order-processing main window of one open company: four pages (sales,
// purchase, returns, stock vouchers) over the window data module TB1, the
// layout that fits panels and position grids to the window, the position
// headers that steer the columns of their grid, the window messages the
// data module posts, and the end code the session reads when it closes.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

#include "app/data/MainWindowPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/mainwindow/Vorlagen.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCGrids.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class QKeyEvent;
class TALP;

class TA1 : public TForm,
            public session::sitzungsfenster,
            public data::main_window_port,
            public mainwindow::picker_caller {
  Q_OBJECT

 public:
  // The window's design client area.
  static constexpr int design_width = 914;
  static constexpr int design_height = 582;

  // Messages the window handles besides those of the port.
  static constexpr unsigned ZR_Serienliste = WM_USER + 2;
  static constexpr unsigned ZR_RefreshVK = WM_USER + 101;

  TA1();
  ~TA1() override;

  // session::sitzungsfenster
  TForm& fenster() override { return *this; }
  int condition() const override { return condition_; }
  void setcondition(int code) override { condition_ = static_cast<short>(code); }

  // data::main_window_port
  int Tag(header_edit edit) const override;
  void SetTag(header_edit edit, int tag) override;
  void focusDBEdit1() override;
  void focusDBEdit102() override;
  page ActivePage() const override;
  void VKaktualisiereStatus(bool refresh) override;
  // The captions of the purchase page for a return's counter-operation or not.
  void EKbeschriftung(bool ret);
  void EKaktualisierestatus(bool refresh) override;
  bool checktmp_ret() override;
  void getTMP_RETsl(TStrings& list) override;
  // mainwindow::picker_caller: where a picker's "Übernehmen" writes.
  target active_target() const override;
  using TForm::Tag;
  using TForm::SetTag;

  // Colours "B", "L", "R" by the ordered, delivered and invoiced states
  // (0 to 2); other values leave a letter as it was.
  void colour_status(int ordered, int delivered, int invoiced);
  // The same on the letters of either page.
  static void colour_status(QLabel& b, QLabel& l, QLabel& r, int ordered, int delivered, int invoiced);
  // Lays out the active page.
  void formset();
  // Enables or disables every button of the sales (purchase) dialog group.
  void VKBTNS(QObject* sender, bool enable);
  void EKBTNS(QObject* sender, bool enable);
  // Switches the returns page between sales and purchase returns.
  void checkspeedbuttons();
  // The proportional resize of one header over its column list.
  void HCResize(THeaderControl& header);

  // --- header fields, head-row and document buttons of the sales page,
  // and the windows kept alive between uses (A1Kopf.cpp)
  // Shows the window of class klasse without modality, made once with its
  // stored geometry; the main window frees it when it is destroyed.
  void zeige_fenster(const std::string& klasse);
  // The kept window of class klasse, null when it was not made.
  mainwindow::formular* offenes_fenster(const std::string& klasse) const;

  // Window state read and set by other parts of the system.
  // Set while a refresh of the current operation runs: the exit of a
  // position field that the refresh causes only clears it.
  bool exiter = false;
  int pheight = 40;
  int pheight4 = 35;
  std::array<QWidget*, 7> HSub1{}, HSub2{}, HSub1a{}, HSub2a{}, HSub6{};
  bool ismultiplicated = false;
  int firstserienauftrag = 0, lastserienauftrag = 0;
  int EKfirstserienauftrag = 0, EKlastserienauftrag = 0;
  std::string serienauftrag_name;
  int serienauftrag_art = 0;

  // The two captions of the shipping-notice button.
  static constexpr const char* caption_versandmitteilung = "Versandmitteilung";
  static constexpr const char* caption_lieferung_per_email = "Lieferung per EMail";

  // --- controls, named as the other parts of the system reach them
  QMenuBar MainMenu1;
  QAction* Beenden1 = nullptr;    // "&Beenden"
  QAction* Abbrechen1 = nullptr;  // "&Abbrechen ohne zu speichern"
  QAction* Abonnements1 = nullptr;

  QTabWidget PageControl1;
  QWidget TabSheet1, TabSheet2, TabSheet3, TabSheet4;

  // Sales page: main area, button column, bottom strip.
  TPanel Panel1, Panel2, Panel3;
  TPanel Panel4;                          // head row
  TPanel Panel5;                          // address area
  TPanel Panel6;                          // order row
  TPanel Panel7;                          // position area
  TPanel Panel8;                          // series panel of the button column
  TPanel Panel9;                          // "Anwenden" panel over the order row
  TPanel Panel10;                         // series hint over the bottom strip
  TPanel Serienliste;                     // series list panel over the address area
  TPanel Panel11;                         // customer column
  TPanel Panel12;                         // delivery-address column
  TPanel Panel13;                         // tax and price column
  QPushButton Anwenden;
  TDBEdit DBEditNr;                       // "Ausgang Nr."
  QLabel StatusB, StatusL, StatusR;
  QPushButton Auftraege, Vorheriger, Naechster, Letzter, Neu, Loeschen;
  TDBEdit DBEdit2;                        // customer number
  QPushButton Kundenliste;
  TDBEdit DBEdit3, DBEdit4, DBEdit5, DBEdit6;  // name lines, street, postcode and town
  TDBEdit DBEdit44, DBEdit45, DBEdit46, DBEdit47;  // delivery address
  TDBComboBox DBComboBox1;                // "Steuer"
  TDBComboBox DBComboBox2;                // "Preisstufe"
  TDBEdit DBEdit8;                        // "USt-Id-Nummer"
  TDBEdit DBEdit9, DBEdit10, DBEdit11;    // "Bestelldatum", "Bestellnummer", "Besteller"
  TDBEdit DBEditRetoure;                  // "Retoure Nr." of a supplier return
  QLabel LabelBestDatum, LabelBestNummer, LabelBesteller, LabelKundennr, LabelLieferanschrift, LabelPreisstufe;
  THeaderControl HeaderControl1, HeaderControl2;
  TDBCtrlGrid DBCtrlGrid1;
  TDBEdit VKUPos, VKArtikel, VKAnzahl, VKEinheit, VKBezeichnung;
  TPanel VKSNR;
  TDBEdit VKLpreis, VKRabatt, VKEpreis, VKGPreis;
  TDBComboBox VKSteuer;
  QPushButton VKPlus, VKMinus;
  QPushButton VKDupl, VKSerie;
  QPushButton Angebot, Bestaetigung, BestellungVermerken, Lieferung, Adressetikett, Rechnung,
      Versandmitteilung, RechnungLieferung, Zahlungseingang, VKVorlageHin, VKVorlageZurueck;
  TDBLookupComboBox Versandart, Zahlungsart;
  TDBEdit Versandkosten, Verpackung, Kostenstelle, GesamtNetto, Umsatzsteuer, GesamtBrutto;

  // Purchase page.
  TPanel Panel21, Panel22, Panel23, Panel24, Panel25, Panel26, Panel27;
  THeaderControl HeaderControl3, HeaderControl4;
  TDBCtrlGrid DBCtrlGrid2;
  TDBEdit EKUPos, EKArtikel, EKBestell, EKAnzahl, EKEinheit, EKBezeichnung;
  TPanel EKSNR;
  TDBEdit EKLpreis, EKRabatt, EKEpreis, EKGPreis;
  TDBComboBox EKSteuer;
  QPushButton EKPlus, EKMinus;
  QPushButton Bestellung, Bestaetigungseingang, Lieferungseingang, Rechnungseingang, GutschriftErteilen,
      Zahlung, EKVorlageHin, EKVorlageZurueck;
  TDBLookupComboBox Zahlungswunsch;

  // Returns page.
  TPanel Panel31, Panel32, Panel33, Panel34;  // reason, operation, grid area, buttons
  THeaderControl HeaderControl6;
  TDBCtrlGrid DBCtrlGrid4;
  TDBEdit RetAnzahl, RetArtikel, RetBezeichnung, RetEPreis;
  QPushButton Verkauf;  // speed button, checkable
  QPushButton RetoureAktion, VerkaufStornieren;
  QLabel LabelVorgang, LabelPartner;
  TDBEdit RetPartner;
  TDBText RetLangname;  // the partner's long name

  // Stock page.
  TPanel Panel41;
  std::array<QPushButton*, 6> Lagerbuttons{};
  QPushButton LagerSpeed;

  // --- the returns page's entry and the stock page's buttons (A1Retoure.cpp,
  // A1Lager.cpp)
  QPushButton Einkauf;                    // speed button, grouped with "Verkauf"
  QLineEdit RetNr;                        // the operation number, "Vorgang" or "Bestellung"
  QPushButton Liste;
  QPushButton RetMaximal;                 // "jew. maximale Anzahl"
  QLineEdit RetGrund, RetDatum, RetFremdNr;  // "Grund", "Datum", "Fremde Ret.Nr."
  // Rebuilds TMP_RET from the positions of operation vg, side 0 sales and
  // 1 purchase; the number of rows with something left to return.
  int makeTMP_RET(int vg, int side);
  // Every row's quantity to return becomes its returnable quantity.
  void makeTMP_RETmax();
  // The stock-voucher kind each stock button opens, in button order.
  static constexpr std::array<int, 6> lagerbeleg_arten{1, 5, 4, 2, 3, 8};

  // --- the sales position grid and the series customer list (A1Positionen.cpp)
  // The record pop-up of the position grid and of the group-label edit.
  QMenu PopupMenu1;
  QAction* Datensatzhinzufuegen1 = nullptr;  // "Datensatz hinzufügen"
  QAction* Datensatzloeschen1 = nullptr;     // "Datensatz löschen"
  // The pop-up of the article-number edit.
  QMenu ArtikelPopup;
  QAction* Auswahlliste1 = nullptr;          // "Auswahlliste"
  // The customers of a series run, inside the series list panel.
  QListWidget Serienkunden;
  // What a document run over the series passed over, below the customers.
  QListWidget Serienmeldungen;

  // --- duplicate and series orders of the sales page (A1Serie.cpp)
  // The key field "Schlüssel" over the customer number in series mode, and
  // its caption panel over the customer number's caption.
  QLineEdit Schluessel;
  TPanel SchluesselPanel;
  // The series list's caption of the created operations.
  QLabel Serienvorgaenge;
  // The series panel over the document buttons.
  QLabel SerienHinweis;
  QLineEdit SerienName;
  QPushButton SerieDrucken, SerieVersenden, SerieEtiketten;
  // Tells the person running the series which operation a document run
  // passed over and why: a line of the series list panel's messages.
  void serienmeldung(const std::string& text);
  // Copies the positions of the current operation into the operations
  // firstserienauftrag + 1 to lastserienauftrag, once per series.
  void multiplicatepos();
  // The purchase twin over EKfirstserienauftrag and EKlastserienauftrag.
  void EKmultiplicatepos();
  // Whether the purchase copy has run; the sales copy has ismultiplicated.
  bool EKismultiplicated = false;

  // --- the purchase page's own controls (A1Einkauf.cpp)
  TDBEdit DBEditEKNr;                     // "Eingang Nr."
  QLabel EKStatusB, EKStatusL, EKStatusR;
  QPushButton EKAuftraege, EKVorheriger, EKNaechster, EKLetzter, EKNeu, EKLoeschen;
  QLabel LabelLieferant;
  TDBEdit DBEdit101;                      // supplier number
  QPushButton Lieferanten;
  TDBEdit DBEdit102, DBEdit103, DBEdit104, DBEdit105;  // name lines, street, postcode and town
  TDBComboBox DBComboBox101;              // "Steuer" of the supplier
  TDBEdit DBEdit106;                      // "USt-Id-Nummer"
  QLabel LabelEKDatum, LabelEKBesteller, LabelEKAngebot;
  TDBEdit DBEdit107, DBEdit108, DBEdit109;  // order date, orderer, offer date
  TDBEdit DBEditEKRetoure;                // the return number in place of the offer date
  QPushButton Duplizieren;
  TDBLookupComboBox EKVersandart;         // delivery terms
  TDBEdit EKVersandkosten, EKVerpackung, EKKostenstelle, EKGesamtNetto, EKUmsatzsteuer, EKGesamtBrutto;

 private:
  void bind_position_events();
  void popup_on(QWidget& control, QMenu& menu);
  void DatensatzHinzufuegenClick();
  void DatensatzLoeschenClick();
  void gruppe_loeschen(TVDRTable& positions, int uposnr);
  // The record pop-up was opened on the purchase grid.
  bool einkaufsraster() const;
  void AuswahllisteClick();
  void SNRClick();
  void EKSNRClick();
  void seriennummern(const std::string& artikel, const mainwindow::seriennummern_belege& belege);
  // Focus moves inside the window: the grid's and its fields' enter and
  // leave handlers.
  void positionsfokus(QWidget* old, QWidget* now);
  void DBCtrlGrid1Enter();
  void DBCtrlGrid1Exit();
  void positionsfeld_betreten(QWidget& field);
  void positionsfeld_verlassen(QWidget& field);
  bool positionsfeld(const QWidget* widget, bool* upper = nullptr) const;
  // Down and Up in the grid's fields other than the article number.
  bool PositionKeyDown(int key, TVDRTable& positions, QWidget& artikel);
  // A character typed into the empty article of a new position replaces
  // it, wherever the cursor stood (sales and purchase grid).
  static void leeren_artikel_ersetzen(QLineEdit& artikel, const QKeyEvent& key);
  bool serienmodus() const;
  // The list of open sales operations may look an operation up only
  // outside series mode.
  void aufsuchen_schalten();
  void EinzelClick();
  void build_series_controls();
  void bind_series_events();
  void DuplClick();
  void SerieClick();
  void StartClick();
  void AnwendenClick();
  enum class serienbeleg { lieferung, rechnung, rechnung_lieferung };
  // A document run over the operations of the series.
  void serienlauf(serienbeleg beleg);
  // The buttons of a running series.
  void serienlauf_knoepfe();
  void SerienlaufClick(int art);
  static void ansicht_auffrischen(TDataSet& header, TDataSet& positions);
  // The copies and the duplicate of either page (A1Kopie.cpp).
  void kopiere_positionen(mainwindow::seite s);
  void duplizieren(mainwindow::seite s);
  // The purchase page.
  void build_purchase_fields();
  void bind_purchase_events();
  void EKChange();
  void EKDatumEnter();
  void EKAngebotEnter();
  void EKdokument(const std::string& klasse, std::initializer_list<int> usages, bool lift_lock);
  bool EKpositionscheck() const;
  void BestellungClick();
  void BestaetigungseingangClick();
  void LieferungseingangClick();
  void RechnungseingangClick();
  void GutschriftErteilenClick();
  void ZahlungClick();
  void DuplizierenClick();
  void LieferantenClick();
  void EKLoeschenClick();
  void EKNavigiereClick(void (TDataSet::*move)());
  void EKNeuClick();
  // The purchase position grid.
  void bind_purchase_grid();
  void einkaufsfokus(QWidget* old, QWidget* now);
  bool einkaufsfeld(const QWidget* widget, bool* upper = nullptr) const;
  bool EKPositionKey(QObject* watched, QEvent* event);
  void EKPlusClick();
  int shown_purchase_ = -1;
  // The position templates, sales or purchase by the button.
  void bind_template_events();
  void merke_gruppe(bool verkauf);
  void VorlageHinClick(bool verkauf);
  void VorlageZurueckClick(bool verkauf);
  // The control the record pop-up was opened on.
  QWidget* popup_component_ = nullptr;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormActivate() override;
  void FormResize() override { formset(); }
  void FormCloseQuery(bool& can_close) override;
  void FormClose(TCloseAction& action) override;
  QObject* message_target() override { return this; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct header_binding {
    THeaderControl* header;
    std::array<QWidget*, 7>* columns;
    QPushButton* plus;
    QPushButton* minus;
    TDBCtrlGrid* grid;
    int left_aligned_a;   // sections drawn from the left
    int left_aligned_b;
    bool right_aligned;   // lower headers: sections 1, 3, 4 from the right
  };

  void build_sales_page();
  void build_purchase_page();
  void build_returns_page();
  void build_stock_page();
  void bind_data();
  void bind_header(header_binding binding);
  void layout_sales();
  void layout_purchase();
  void layout_returns();
  void layout_stock();
  static void fit_grid(TDBCtrlGrid& grid, int area_height, int row_height);
  void draw_section(const header_binding& binding, QPainter& painter, int section, const QRect& rect) const;
  void section_click(const header_binding& binding, int section);
  void section_resize(const header_binding& binding);
  void PageControl1Change();
  // sales page
  void bind_sales_events();
  void VKChange();
  void LieferadresseKopieren(size_t line);
  bool positionscheck() const;
  // Runs a document form of a later folder by class name as every button
  // of the group does; false when no such form is registered.
  // With zeigen, the form is shown only while *zeigen holds, and a form
  // closed with another result than OK clears it.
  bool dokument(const std::string& klasse, std::initializer_list<int> usages, bool lift_lock,
                bool* zeigen = nullptr);
  // The same for the button group and change lock of any page.
  bool belegformular(void (TA1::*group)(QObject*, bool), bool& lock, const std::string& klasse,
                     std::initializer_list<int> usages, bool lift_lock, bool* zeigen);
  void LieferungClick();
  void RechnungClick();
  void RechnungLieferungClick();
  // The delivery address equals the customer's, line by line.
  bool gleiche_adressen() const;
  void LoeschenClick();
  void VKPlusClick();
  void KundenlisteClick();
  void ArtikelauswahlClick();
  void VKMinusClick();
  void position_minus(TVDRTable& positions, QWidget& artikel);
  // Down in the article number; weiter takes the focus when an unknown
  // last position is dropped.
  bool ArtikelKeyDown(int key, TVDRTable& positions, QWidget& weiter);
  int shown_operation_ = -1;

  // --- header fields, head-row and document buttons (A1Kopf.cpp)
  void bind_kopf_events();
  void VersandartClick();
  void BestDatumEnter();
  void AngebotClick();
  void BestaetigungClick();
  void BestellungVermerkenClick();
  void ZahlungseingangClick();
  void AdressetikettClick();
  void AuftraegeClick();
  void NavigiereClick(void (TDataSet::*move)());
  void NeuClick();
  // The caption of "Versandmitteilung" by the article the article-number
  // edit shows, typed or read.
  void VKArtikelChange();
  // The shipping-notice button (A1Versand.cpp): the shipping-notice form,
  // or with the other caption the online delivery of the operation.
  void VersandmitteilungClick();
  // The delivery note (a new one, or the first one there is when nothing is
  // left to deliver), its quantities on the positions, the order date and,
  // by setting, the booking, in one transaction; the article's delivery
  // text is mailed to the customer afterwards.
  void online_lieferung(int vg);
  // Every position's AktAnzahl: a new note takes what is deliverable of
  // the positions chosen in liste, an existing one what it holds.
  void lieferanzahlen_setzen(int vg, bool neu, int lnr, TALP& liste);
  // The dialog pattern of the sales button group around the form make
  // returns (null when it is missing); prepare fills it before it shows.
  bool VKdialog(const std::function<std::unique_ptr<mainwindow::formular>()>& make,
                const std::function<void(mainwindow::formular&)>& prepare, bool* zeigen = nullptr);
  // The same pattern around any button group of a page.
  bool gruppendialog(void (TA1::*group)(QObject*, bool),
                     const std::function<std::unique_ptr<mainwindow::formular>()>& make,
                     const std::function<void(mainwindow::formular&)>& prepare, bool* zeigen);
  // Stores, closes and frees the kept windows.
  void fenster_freigeben();
  std::map<std::string, std::unique_ptr<mainwindow::formular>> kept_;
  // Focus filters of the header fields; they go before the controls.
  std::vector<std::unique_ptr<QObject>> focus_hooks_;
  void beenden();
  void abbrechen();
  // At the end of the session: pending edits stored or, in a discarded
  // session, dropped.
  void pending_edits_at_end();
  void ZR_ChangeZA_(TMessage& message);
  void ZR_Serienliste_(TMessage& message);
  void WMKundevorhanden_(TMessage& message);
  void ZR_RefreshVK_(TMessage& message);
  void ZR_RefreshEK_(TMessage& message);
  void WM_PostVKPOS_(TMessage& message);
  static void refresh_operation(TDataSet& master, TDataSet& positions, TDataSource& master_source);
  std::vector<QPushButton*> vk_group();
  std::vector<QPushButton*> ek_group();

  // --- returns page (A1Retoure.cpp) and stock page (A1Lager.cpp)
  void build_returns_entry();
  void place_returns_field(QLabel& label, QLineEdit& edit, int left, int width);
  void bind_returns_events();
  void RetModusClick();
  void RetNrChange();
  void RetMaximalClick();
  void RetoureAktionClick();
  void VerkaufStornierenClick();
  void ListeClick();
  // "Grund" and "Fremde Ret.Nr." fit the return row; otherwise says which does not.
  bool return_texts_fit();
  // Appends and posts the return row of the operation shown, in one
  // transaction with the operation the booking makes; false when the
  // booking was declined.
  bool post_return_row(bool whole_sale);
  void after_return(bool sales);
  void LagerClick(size_t button);
  // The operation pickers are made here, the other kept windows by name.
  std::unique_ptr<mainwindow::formular> mache_fenster(const std::string& klasse);

  short condition_ = 0;
  std::vector<header_binding> headers_;
  std::array<int, 4> tags_{};

  // --- the main menu (A1Menu.cpp)
 public:
  QAction* Einstellungen1 = nullptr;     // "&Einstellungen"
  QAction* OffeneAusgaenge1 = nullptr;   // "offene &Ausgänge..."
  QAction* OffeneEingaenge1 = nullptr;   // "offene &Eingänge..."
  QAction* Schriftverkehr1 = nullptr;    // "offener Schrift&verkehr..."
  QAction* Bestelliste1 = nullptr;       // "&Bestelliste..."
  QAction* Preisliste1 = nullptr;        // "&Preisliste..."
  QAction* SeriennummernSuche1 = nullptr;
  QAction* Serienbrief1 = nullptr;
  QAction* SEPA1 = nullptr;
  QAction* DTA1 = nullptr;
  QAction* Scheckeinreichung1 = nullptr;
  QAction* FaelligeZahlungen1 = nullptr;
  QAction* Mahnen1 = nullptr;
  QAction* Buchen1 = nullptr;
  QAction* Vorgngeentfernen1 = nullptr;
  QAction* Bestellen1 = nullptr;
  QAction* Inventur1 = nullptr;
  QAction* Verkaufspreis1 = nullptr;
  QAction* PruefCD1 = nullptr;
  QAction* ArtikelImport1 = nullptr;
  QAction* KundenImport1 = nullptr;
  QAction* BLZImport1 = nullptr;
  QAction* Adressdaten1 = nullptr;
  QAction* KontenExport1 = nullptr;
  QAction* Austausch1 = nullptr;
  QAction* KundenLieferanten1 = nullptr;
  QAction* Artikelverwaltung1 = nullptr;
  QAction* Zahlungseingang1 = nullptr;
  QAction* Handbuch1 = nullptr;
  QAction* Info1 = nullptr;

 private:
  void build_menu();
  // A click on a caption of the sales, purchase and returns pages focuses
  // the control it names (its buddy); the "Schlüssel" panel the key field.
  void bind_caption_clicks();
  void CaptionClick(QObject* watched, QEvent* event);
  // Posts pending edits when post is set, makes the form of class klasse,
  // lets prepare fill it, and shows it modally between its stored geometry
  // (when placed); mrNone when no such form is registered.
  template <class Form = mainwindow::formular>
  TModalResult menu_form(const char* klasse, bool post, bool placed = true,
                         const std::function<void(Form&)>& prepare = {});
  void MahnenClick();
  void BestellenClick();
  void InventurClick();
  void ZahlungseingangMenuClick();
  void AustauschClick();
  void HandbuchClick();
  void InfoClick();
  // The customer's lock, told in the self-hiding notice when the customer
  // number is left.
  void DBEdit2Exit();

  // --- the calculators of the number fields (A1Menu.cpp)
 public:
  QAction* Rechner1 = nullptr;           // hidden "R", Ctrl+R
  // The pop-up of the unit-price fields and that of the other number fields.
  QMenu PreisPopup, ZahlPopup;
  QAction* PreisTaschenrechner1 = nullptr;  // "Taschenrechner"
  QAction* ZahlTaschenrechner1 = nullptr;   // "Taschenrechner"
  QAction* BruttoNetto1 = nullptr;          // "Brutto<->Netto Rechner"

 private:
  void bind_calculators();
  void RechnerClick();
  // The desk calculator over the field the pop-up was opened on.
  void TaschenrechnerClick();
  // The double click on the returns price: the calculator starts from the
  // price, without a preset result.
  void RetEPreisDblClick();
  // The desk calculator for a data-aware field, placed from its stored
  // geometry: starts from start (also as the result when preset) and on
  // "OK" writes its result into the field as an entry typed there, so the
  // field's entry conversion (a price's currency) applies.
  void rechner_fuer_feld(TDBEdit& field, QWidget* target, double start, bool preset);
  // The price calculator over the unit-price field the pop-up was opened on.
  void BruttoNettoClick();
};

// The window sets itself here while it exists.
extern TA1* A1_form;
