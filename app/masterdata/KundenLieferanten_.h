#pragma once
// The customer and supplier form: the party master of KK with its
// addresses, phones, contacts, bank connections with their SEPA mandates
// and correspondence notes, all bound to the tables of TB1. The data
// module's rules reach it through data::party_form_port while it exists.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "app/data/PartyFormPort.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/KundenRegeln.h"
#include "app/masterdata/Zeichenwarnung.h"
#include "app/report/RptWorks.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCGrids.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TKundenLieferanten : public TForm, public mainwindow::formular, public data::party_form_port {
  Q_OBJECT

 public:
  // Posted to itself: re-evaluates the mandate-letter button for the kind
  // chosen in the combo box.
  static constexpr unsigned WM_Mandatsbutton = 1025;
  // The jump edit waits this long for more digits before it shows the
  // nearest number at or above the typed one.
  static constexpr int jump_delay_ms = 2000;

  TKundenLieferanten();
  ~TKundenLieferanten() override;

  TForm& fenster() override { return *this; }

  // Top bar.
  QLabel Label1;
  TDBEdit DBEdit73;
  QToolButton NummerAuf;
  QToolButton NummerAb;
  TDBText DBText1;
  QPushButton BitBtn47;
  QLineEdit Edit1;
  TTimer Timer1;
  QPushButton BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6;
  // Bottom bar.
  QPushButton BitBtn7;

  QTabWidget PageControl1;
  QWidget TabSheet1, TabSheet2, TabSheet3, TabSheet4;

  // "Stammdaten".
  TDBComboBox DBComboBox1;  // Art
  TDBComboBox DBComboBox2;  // Anrede
  QLabel Name1label, name2label;
  TDBEdit DBEdit1, DBEdit2, DBEdit3, DBEdit4;  // Name1, Name2, Matchcode, Email
  QGroupBox RadioGroup1;
  QRadioButton Adressart[3];
  TDBEdit DBEdit5, DBEdit6, DBEdit7, DBEdit8, DBEdit9;  // name, Strasse, IntPlz, Ort, Land
  TDBText DBText2;                                      // Landname
  QLabel LabelEigKundennummer;
  TDBGrid DBGrid2;  // phones
  QPushButton BitBtn8;

  // "Banken/ Konditionen/ FiBu": bank connections.
  THeaderControl HeaderControl1;
  TDBCtrlGrid DBCtrlGrid1;
  TDBEdit DBEdit20, DBEdit21, DBEdit22, DBEdit23, DBEdit24, DBEdit25;  // Kontoinh, Konto, BLZ, IBAN, BIC, Bankname
  TPanel Panel10;
  TDBCheckBox DBCheckBox10;  // EEliegtvor
  // Mandates.
  TPanel Panel11;  // "Kein SEPA Mandat verzeichnet"
  QLabel Label70;  // "SEPA Lastschriftmandat(e)"
  QPushButton BitBtn9;   // "Neues Mandat"
  QPushButton BitBtn10;  // mandate letter
  THeaderControl HeaderControl2;
  TDBCtrlGrid DBCtrlGrid2;
  TDBComboBox DBComboBox10;  // KMANDATE.Art
  TDBEdit DBEdit26, DBEdit27;  // Mandat, SignDate
  // Conditions.
  TDBComboBox DBComboBox3, DBComboBox4, DBComboBox5, DBComboBox6;  // Preisstufe, Sperre, Mahnungen, Status
  QLabel Label65, Label66, Label67;
  QLineEdit Edit2, Edit3;
  QSpinBox UpDown1, UpDown2;
  TDBEdit DBEdit70;  // Zinsen
  QLineEdit Edit4;   // payment target
  QSpinBox UpDown3;
  QCheckBox CheckBox1;  // "Werte nicht ermitteln"
  QCheckBox* P24_Ausweis = nullptr;

  // "Ansprechpartner".
  TDBGrid DBGrid3;
  TDBNavigator DBNavigator1;

  // "Schriftverkehr/ Notizen".
  TDBGrid DBGrid4;
  TDBMemo DBMemo1;
  QToolButton SpeedButton3, SpeedButton7, SpeedButton8;
  QSpinBox UpDown4;          // "Kopien"
  QComboBox Zeilenabstand;   // "1", "1½", "2"
  TDBCheckBox DBCheckBox20;  // "Stempel und Unterschrift" (Positionen 1024)
  QCheckBox CheckBox2;       // "Steuernummern im Briefkopf"
  QCheckBox CheckBox3;       // "Bankverbindung angeben"
  QLineEdit Edit5;           // attachment
  QPushButton BitBtn46;      // "..."
  QPushButton BitBtn44;      // "Als Brief"
  QPushButton BitBtn45;      // "EMail (PDF)"
  QPushButton BitBtn48;      // "EMail"
  QPushButton BitBtn11;      // "Etikett..."

  // "Datensatz hinzufügen" and "Datensatz löschen" on the grids.
  QMenu PopupMenu1;
  QAction* Datensatzhinzufgen1 = nullptr;
  QAction* Datensatzlschen1 = nullptr;

  // The letters of notes and mandates are printed on it.
  TReportWorks RW;
  TPrintDialog PrintDialog1;
  TOpenDialog OpenDialog1;
  // The PDF of the last "EMail (PDF)".
  std::string myFilename;

  // The counter of the note to select when the form is shown; 0 none.
  int startsv = 0;
  // The matchcode was typed by hand: name changes leave it alone.
  bool Matchcode_abw = false;

  // data::party_form_port
  bool DBEdit73ReadOnly() const override;
  void SetDBEdit73ReadOnly(bool read_only) override;
  std::uint32_t DBEdit73Color() const override { return number_colour_; }
  void SetDBEdit73Color(std::uint32_t color) override;
  void focusDBEdit73() override;
  void SetBitBtn47Visible(bool visible) override;
  void SetName1labelCaption(const std::string& caption) override;
  void Setname2labelCaption(const std::string& caption) override;
  void SetEnabled(dunning_control control, bool enabled) override;
  int RadioGroup1ItemIndex() const override;
  void SetRadioGroup1ItemIndex(int index) override;
  bool Down(letterhead_button button) const override;
  void SetDown(letterhead_button button, bool down) override;
  void checkmandate() override;

  void checkee();
  // The mandate area, caption and buttons for the current bank row; the
  // flag "liegt vor" is left as it is (a tick by hand stays until the
  // mandates change).
  void mandatsbereich();
  void checkbb8();
  // The text with the variables of the current note and party replaced.
  std::string fillin(int nr, const std::string& text);
  // "Als Brief" (pdf false) and "EMail (PDF)" (pdf true).
  void BitBtn44Click(bool pdf);
  // "EMail": the note's text as the mail.
  void BitBtn48Click();
  // The mandate letter the button's caption names.
  void BitBtn10Click();
  // "Abonnementverwaltung aufrufen": the subscribers, on the party's first row.
  void BitBtn8Click();
  // The mandate-letter button for a mandate kind and whether it is signed.
  void mandatsbutton(std::optional<int> art, bool unterschrieben);
  // The jump edit's wait ended: the nearest number at or above the typed one.
  void Timer1Timer();
  // Shows the current party's data in the controls that are not bound.
  void anzeigen();

 protected:
  void FormShow() override;
  void FormHide() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void build_top();
  void build_stammdaten();
  void build_banken();
  void build_konditionen();
  void build_ansprechpartner();
  void build_notizen();
  QLabel& caption(QWidget& parent, const char* text, int x, int y, int w = 100);
  // An edit on field with its caption text (none when null) in a column of
  // beschriftung pixels at its left.
  TDBEdit& bound_edit(QWidget& parent, TDataSource& source, const char* field, const char* text, int x, int y,
                      int w, int beschriftung = 104);
  void bind(ui::FieldControl& control, TDataSource& source, const char* field);

  void navigate(void (*move)(TDataSet&));
  void hide_jump();
  void BitBtn47Click();
  void Edit1Change();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn7Click();
  void nummer_schritt(bool up);
  void RadioGroup1Click(int index);
  void ArtClick();
  void name_changed();
  void name1_entered();
  void matchcode_standard();
  void matchcode_pruefen();
  void Edit4Change();
  void UpDown3Click(int value);
  void mahnwert(QSpinBox& updown, QLineEdit& edit, const char* field);
  // The bank row's account, code, IBAN, BIC and bank name as stored now.
  masterdata::bank_row bankzeile();
  // Account or bank code left: what was derived from the values before
  // follows the new ones; a disagreeing IBAN is told.
  void bank_konto_verlassen(const masterdata::bank_row& vorher);
  // Tells once when the row's IBAN does not hold its bank code or account.
  void iban_abgleich();
  void bank_iban_verlassen();
  // Stores the IBAN and BIC entered in their normal form; false when one
  // was refused and taken back (the user is told why).
  bool bankdaten_uebernehmen();
  void bank_neu_berechnen();
  void mandate_sichtbar();
  void neues_mandat();
  void kopf_anpassen(THeaderControl& header, const std::vector<QWidget*>& controls, TDBCtrlGrid& grid);
  void after_focus_change(std::function<void()> fn);
  void mail_buttons();
  void popup_menu();
  // The grid whose pop-up menu was opened last appends or deletes a row.
  void datensatz(bool loeschen);
  void bank_focus(int section);
  void bank_section(QPainter& painter, int section, const QRect& rect);
  void telefon_betreten();
  int letterhead() const;
  void attachment_choice();

  TFieldDataLink nummer_link_;
  std::optional<int> shown_number_;
  std::uint32_t number_colour_ = 0xF0F0F0;
  bool loading_ = false;
  // Settings 101 to 103 hold a mail server and its login.
  bool mail_settings_ = false;
  int typed_jump_ = 0;
  // The disagreement of IBAN and bank code told last; empty none.
  std::string iban_widerspruch_;
  std::vector<QWidget*> bank_controls_;
  // The section of the bank field that has the focus; -1 none.
  int bank_focus_ = -1;
  TDataSource* popup_source_ = nullptr;
  std::vector<QWidget*> mandate_controls_;
  // Last, so that it gives the tables' entry events back before the
  // controls go.
  std::optional<masterdata::zeichenwarnung> zeichenwarnung_;
};
