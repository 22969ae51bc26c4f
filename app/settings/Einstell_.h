#pragma once
// The settings dialog "Einstellungen": every plain company and workstation
// setting on eleven pages, the dated grids, the print defaults, accounts,
// text blocks, reference tables and the mail account with its test. It has
// no cancel: closing it (with "OK" or the close box) checks every value and
// then saves all pages at once; a value that cannot be saved keeps it open
// on its page with a message.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/Formulare.h"
#include "app/settings/Einstellmodell.h"
#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HyperGrid.h"

// A group of radio buttons with one selected index (-1 none).
class TRadioGruppe : public QGroupBox {
 public:
  TRadioGruppe(const std::string& name, const std::string& caption, const std::vector<std::string>& items,
               QWidget* parent);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton& Item(int index) { return *buttons_.at(index); }
  std::function<void()> OnClick;

 private:
  QButtonGroup group_;
  std::vector<QRadioButton*> buttons_;
};

class TEinstell : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  TEinstell();
  ~TEinstell() override;

  TForm& fenster() override { return *this; }

  QTabWidget PageControl1;
  QPushButton OKButton;
  QPushButton BitBtn5;  // "Testen"

  // Plain settings by number: their edit, check box or choice.
  QLineEdit& edit(int nummer) { return *edits_.at(nummer); }
  QCheckBox& check(int nummer) { return *checks_.at(nummer); }
  QComboBox& combo(int nummer) { return *combos_.at(nummer); }
  // Read-only values of dated settings, by number.
  QLineEdit& anzeige(int nummer) { return *anzeigen_.at(nummer); }

  // Page 1 / 2: the "Ändern" buttons 1 to 9.
  std::array<QPushButton*, 9> Aendern{};
  QPlainTextEdit* Fusszeile = nullptr;
  std::array<QCheckBox*, 3> BriefkopfOptionen{};  // "Az", "Aa", "Fz"
  std::array<QLabel*, 2> Bilder{};                // letterhead, stamp

  // Page 3.
  std::array<THyperGrid*, 7> Raster{};  // 42, 51, 52, 54, 55, 56, 49
  QListWidget* ListBox1 = nullptr;      // price groups
  QLineEdit* Edit43 = nullptr;
  TRadioGruppe* RadioGroup1 = nullptr;
  QPlainTextEdit* Memo2 = nullptr;
  QLineEdit* EditAlign1 = nullptr;  // fee 1
  QLineEdit* EditAlign2 = nullptr;  // fee 2
  TRadioGruppe* RadioGroup6 = nullptr;
  QLineEdit* Edit58 = nullptr;
  QPushButton* Button18 = nullptr;
  void raster_hinzufuegen(int index);
  void raster_loeschen(int index);
  void Button18Click();

  // Page 4.
  std::array<QListWidget*, 4> Belegarten{};  // ListBox2 .. ListBox5
  std::map<int, QCheckBox*> Spalten;         // by bit: CheckBox101 .. ; bits 8/9 twice
  QCheckBox* CheckBox115 = nullptr;
  QCheckBox* CheckBox116 = nullptr;
  QRadioButton* ButtonA = nullptr;
  QRadioButton* ButtonV = nullptr;
  QRadioButton* Netto = nullptr;
  QRadioButton* Brutto = nullptr;
  std::array<QComboBox*, 3> Texte{};  // Eröffnungstext, Schlußtext, Anlage
  QLineEdit* Kopien = nullptr;
  QLineEdit* Offset = nullptr;
  TRadioGruppe* Briefkopfart = nullptr;
  QSpinBox* Edit45 = nullptr;
  TRadioGruppe* RadioGroup2 = nullptr;
  TRadioGruppe* RadioGroup4 = nullptr;
  void ListBox2Click(int liste);
  QFormLayout* panel_ = nullptr;
  void makepanel();
  void checkpanel();
  int belegcode() const;

  // Page 5, 7, 9: reference tables.
  QPushButton* BitBtn1 = nullptr;  // shipping methods "Hinzufügen"
  QPushButton* BitBtn2 = nullptr;  // payment methods "Hinzufügen"
  QPushButton* BitBtn3 = nullptr;  // payment methods "Löschen"
  QPushButton* BitBtn4 = nullptr;  // shipping methods "Löschen"
  TDBEdit* DBEdit1 = nullptr;
  TDBEdit* DBEdit7 = nullptr;
  TDBMemo* DBMemo1 = nullptr;
  TDBMemo* DBMemo2 = nullptr;
  QComboBox* ComboBox5 = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TDBGrid* DBGrid2 = nullptr;
  TDBGrid* DBGrid3 = nullptr;
  TDBGrid* DBGrid4 = nullptr;
  TDBGrid* DBGrid5 = nullptr;
  QLineEdit* Edit48 = nullptr;  // bank-code search
  QComboBox* ComboBox9 = nullptr;
  std::array<QLineEdit*, 5> Sprachnamen{};  // Edit49 .. Edit53
  QComboBox* ComboBox14 = nullptr;
  void Edit48Change();
  void ComboBox9Change();

  // Page 6: text blocks.
  QListWidget* ListBox7 = nullptr;
  QLineEdit* Edit55 = nullptr;
  QComboBox* ComboBox8 = nullptr;
  TDBMemo* DBMemo3 = nullptr;
  std::map<int, QCheckBox*> Verwendung;  // by usage number
  QListWidget* ListBox6 = nullptr;
  QLabel* Label77 = nullptr;
  QPushButton* Button10 = nullptr;
  QPushButton* Button11 = nullptr;
  void textblock_zeigen();
  void CheckBox1Click(int verwendung);
  void Button10Click();
  void Button11Click();
  void Edit55KeyUp();
  void ListBox7Click();

  // Page 8.
  THyperGrid* HyperGrid7 = nullptr;
  QPushButton* Button12 = nullptr;
  QListWidget* ListBox8 = nullptr;
  QListWidget* ListBox9 = nullptr;
  void Button12Click();

  // Page 10.
  TRadioGruppe* RadioGroup3 = nullptr;  // PDF resolution
  TRadioGruppe* RadioGroup5 = nullptr;  // database mode
  std::array<QLineEdit*, 8> Etiketten{};  // EditAlign6 .. EditAlign13
  QPushButton* Button16 = nullptr;        // "Test der Einstellungen"
  void Button16Click();
  void ComboBox17Change();

  // Page 11.
  QComboBox* ComboBox12 = nullptr;
  QComboBox* ComboBox13 = nullptr;
  TDBMemo* DBMemo4 = nullptr;
  QPlainTextEdit* Memo4 = nullptr;
  void begleitmailauswahl();
  void BitBtn5Click();

  // Opens history editor n (1 to 9) and shows today's values again.
  void historie(int n);

  settings::einstell_modell& modell() { return modell_; }

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& can_close) override;

 private:
  QWidget& seite(int index);
  void zeige_seiten_ganz();
  QLineEdit& neues_edit(QWidget& parent, int nummer, const std::string& name);
  QCheckBox& neue_check(QWidget& parent, int nummer, const std::string& name, const std::string& caption);
  QComboBox& neue_combo(QWidget& parent, int nummer, const std::string& name);
  void baue_stammdaten();
  void baue_briefkopf();
  void baue_rechengroessen();
  void baue_standardformulare();
  void baue_zahlungsarten();
  void baue_textbausteine();
  void baue_laender();
  void baue_kontierung();
  void baue_sprachen();
  void baue_system();
  void baue_emailtexte();
  void zeige_modell();
  void zeige_anzeige();
  void bilder_zeigen();
  void zeige_raster(int index);
  void zeige_preisgruppe();
  void preisgruppe_geaendert();
  void nimm_modell();
  void nimm_raster(int index);
  void textblockliste_fuellen(const std::string& auswahl);
  void sprachen_fuellen(QComboBox& combo);
  void seite_gewechselt();

  settings::einstell_modell modell_;
  std::map<int, QLineEdit*> edits_;
  std::map<int, QCheckBox*> checks_;
  std::map<int, QComboBox*> combos_;
  std::map<int, QLineEdit*> anzeigen_;
  // Each page in a scroll area: the tallest page is taller than a small
  // screen, and a page's least size would be the dialog's.
  std::vector<std::unique_ptr<QScrollArea>> seiten_;
  TDataSource iza_, iva_, il_, ibk_, sprache_, itxt_;
  // The texts of the documents' languages, filtered by group for the
  // page; the language names are written through the company's own table.
  std::unique_ptr<TVDRTable> sprache_tabelle_;
  settings::verwendungen vset_;
  bool loeschen_ = false;
  bool fuellt_ = false;  // filling controls: their change handlers store nothing
  // "test.htm" of the e-mail text view, removed when the dialog goes.
  std::string testdatei_;
};
