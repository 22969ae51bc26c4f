#pragma once
// The article form: the master article of AST with its two variant levels
// (AV1, AV2), the single articles of AEI with their suppliers (EKLIEFER),
// all bound to the tables of TB1. The data module keeps the single
// articles complete after every change of master or variants and reaches
// the form through data::article_form_port while it exists; the pickers
// and template dialogs reach it as their caller.

#include <functional>
#include <optional>
#include <string>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include "app/data/ArticleFormPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/Zeichenwarnung.h"
#include "app/mainwindow/PickerCaller.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TArtikelverwaltung : public TForm,
                           public mainwindow::formular,
                           public data::article_form_port,
                           public mainwindow::picker_caller {
  Q_OBJECT

 public:
  static constexpr int design_width = 880;
  static constexpr int design_height = 640;
  // The property of a variant grid holding its help topic.
  static constexpr const char* kHelpContext = "HelpContext";

  TArtikelverwaltung();
  ~TArtikelverwaltung() override;

  TForm& fenster() override { return *this; }

  // Top bar.
  QLabel Label1;
  TDBEdit DBEdit88;  // ARTIKELNUMMER
  QPushButton BitBtn4, BitBtn1, BitBtn2, BitBtn3, BitBtn5, BitBtn6;  // Liste, <, >, >|, Neu, Löschen
  // Bottom bar.
  QPushButton BitBtn8;  // "Artikeletikett(en)"
  QPushButton BitBtn7;  // OK

  QTabWidget PageControl1;
  QWidget TabSheet1, TabSheet2, TabSheet3;

  // "Stammartikel".
  TDBEdit DBEdit1;  // KURZBEZEICHNUNG
  TDBMemo DBMemo1;  // BESCHREIBUNG
  QLabel Image1;
  QPushButton BitBtn9, BitBtn10;  // picture "Laden", "Löschen"
  TDBEdit DBEdit2, DBEdit3, DBEdit4, DBEdit5;  // WARENGRUPPE, MATCHCODE, VKPREIS, LIEFEREINHEIT
  TDBCheckBox DBCheckBox1;  // AST.Lagerartikel
  TDBEdit DBEdit6, DBEdit7, DBEdit8;  // V1_NAME, TRENNER, V2_NAME
  TDBGrid DBGrid1, DBGrid2;  // AV1, AV2
  QPushButton SpeedButton1, SpeedButton2;  // "<-", "->"

  // "Finanzbuchhaltung/ Steuer".
  QGroupBox GroupBox1;  // "Fibu Konten"
  TDBEdit Konten[9];
  TDBRadioGroup DBRadioGroup1;  // STEUERSATZ
  QGroupBox GroupBox2;  // "Bauleistung gem. §13b (2,4)"
  TDBCheckBox DBCheckBox2;  // Dreizehn

  // "Einzelartikel".
  TDBGrid DBGrid3;  // AEI, read-only
  TDBText DBText1, DBText2;  // Artikelnummer, varkurzname
  TDBEdit DBEdit20;  // Barcode
  TDBComboBox DBComboBox1;  // BarcodeArt
  TDBCheckBox DBCheckBox3;  // Preisliste
  QLabel Label20;  // "Lagerstelle"
  TDBEdit DBEdit21;  // Lagerstelle
  TDBCheckBox DBCheckBox4;  // AEI.Lagerartikel
  TPanel Panel1;  // "Kein Lagerartikel"
  QPushButton BitBtn11;  // "Seriennummern..."
  QWidget PanelVerkauf;
  QPushButton BitBtn12;  // "Liste" of the sales figures
  QWidget PanelLager;
  TDBGrid DBGrid4;  // EKLIEFER
  QWidget PanelMail;
  TDBMemo DBMemo2;  // Liefermail
  QPushButton BitBtn13, BitBtn14, BitBtn15, BitBtn16;  // senden an, aus Datei, löschen, bearbeiten
  QGroupBox GroupBox3;  // "Vorgaben für" "Stückkosten"

  // "Datensatz hinzufügen"/"Datensatz löschen" on the grids, the
  // calculators on the price field and the price-deviation columns.
  QMenu PopupMenu1, PopupMenu2;
  QAction* Datensatzhinzufgen1 = nullptr;
  QAction* Datensatzlschen1 = nullptr;
  QAction* Taschenrechner1 = nullptr;
  QAction* BruttoNettoRechner1 = nullptr;

  TOpenDialog OpenDialog1, OpenDialog2;  // picture, mail text

  // The search term was typed by hand: name changes leave it alone.
  bool Suchbegr_abw = false;
  // The party chosen in the picker for the online-delivery mail; 0 none.
  int emailempfaenger = 0;

  // data::article_form_port
  void SetDBEdit88ReadOnly(bool read_only) override;

  // mainwindow::picker_caller
  target active_target() const override;
  void take_number(target where, const std::string& number) override;
  variant_scope variants() override;
  std::string V2_NAME() const override;

  // WM_USER + 7: a new master number is to be typed.
  static constexpr unsigned WM_Artikelinsert = 1031;

  // The tax code the calculators take for the master's code under the
  // company's tax status.
  int steuercode() const;
  // The price calculator over the master price (level 0) or the price
  // deviation of the current first- (1) or second-level (2) variant.
  void preiskalkulator(int level);
  void BruttoNettoRechnerClick();
  void TaschenrechnerClick();
  void BitBtn5Click();
  void picture_load(const std::string& file);
  void mail_senden();

 protected:
  void FormShow() override;
  void FormHide() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void build_top();
  void build_stammartikel();
  void build_fibu();
  void build_einzelartikel();
  void build_popups();
  QLabel& caption(QWidget& parent, const char* text, int x, int y, int w);
  TDBEdit& edit_at(TDBEdit& edit, QWidget& parent, TDataSource& source, const char* field, const char* text, int x,
                   int y, int label_w, int w);

  void navigate(const std::function<void(TDataSet&)>& move);
  void BitBtn4Click();
  void BitBtn6Click();
  void BitBtn7Click();
  void BitBtn8Click();
  void BitBtn12Click();
  void BitBtn11Click();
  void nummer_verlassen();
  void master_shown();
  void bezeichnung_changed();
  void suchbegriff_pruefen();
  void suchbegriff_standard();
  void seite(int page);
  void lagerregel();
  void lagerregel(bool stock);
  void barcode_verlassen();
  void lieferanten_picker();
  void mailtext_laden();
  void mailtext_loeschen();
  void mailtext_bearbeiten();
  void vorlage(bool laden);
  void popup_at(QWidget& widget, TDataSource* source, const QPoint& at);
  // Entering or leaving a variant grid or one of its columns: only the
  // price column shows its hint and has its own help topic.
  void variantenspalte(TDBGrid& grid);
  void datensatz(bool loeschen);
  void show_picture();
  // The grid whose price-deviation column is selected, or nullptr.
  TDBGrid* price_grid();
  void after_focus_change(std::function<void()> fn);

  TFieldDataLink nummer_link_;
  TFieldDataLink bild_link_;
  std::string shown_master_;
  bool mail_settings_ = false;
  TDataSource* popup_source_ = nullptr;
  QWidget* popup_control_ = nullptr;
  // Last, so that it gives the tables' entry events back before the
  // controls go.
  std::optional<masterdata::zeichenwarnung> zeichenwarnung_;
};
