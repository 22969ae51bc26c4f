#pragma once
// The invoice forms: a column of options beside a live preview; "Drucken"
// and "EMail (PDF)" store the options, output the document and book a new
// one. TL1 invoices; TN1 invoices and notes the delivery of the same goods.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/mainwindow/ALP_.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

// What sets one invoice form apart from the other.
struct rechnungsart {
  const char* name;
  const char* caption;
  // The document kind of the copies and print defaults.
  int art;
  // The form notes a delivery of the invoiced goods.
  bool lieferung;
  // The accompanying mail text.
  const char* begleittext;
};

class TRechnungsformular : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  // The document kinds whose numbers and print defaults the form uses.
  static constexpr int kArtLieferungRechnung = 74;
  static constexpr int kArtRechnung = 73;
  static constexpr int kArtLieferung = 72;
  static constexpr int kArtVorgang = 75;
  // Window messages the form handles.
  static constexpr unsigned kDrucke = 1025;
  static constexpr unsigned kNeuAnzeigen = 1125;

  explicit TRechnungsformular(const rechnungsart& art);
  ~TRechnungsformular() override;

  TForm& fenster() override { return *this; }
  std::vector<TStrings*> textlisten() override { return {&Eroeffnungstexte, &Schlusstexte, &Anlagetexte}; }

  TPanel Panel4;
  QLabel Label2;
  QComboBox ComboBox1;
  QToolButton SpeedButton1, SpeedButton2, SpeedButton3;
  QCheckBox CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox9,
      CheckBox10, CheckBox11;
  QLabel Label4, Label6, Label1;
  QComboBox DBComboBox1, DBComboBox2, DBComboBox3;
  QPushButton BitBtn2;
  QLineEdit Edit3;
  QLabel Label7;
  // Edit1 with UpDown1: copies, 0 to 10.
  QSpinBox UpDown1;
  QPushButton BitBtn20, BitBtn1;
  // Edit2 with UpDown2: the page shown.
  QSpinBox UpDown2;
  QComboBox ComboBox2;
  QScrollArea ScrollBox1;
  TReportWorks RW;
  TPrintDialog PrintDialog1;
  // The text blocks of the opening, closing and attachment, filled by the caller.
  TStringList Eroeffnungstexte, Schlusstexte, Anlagetexte;

  int spr = 0;
  bool printsperre = false;
  bool neuevorhanden = false;
  double gsumme = 0;
  bool meldung = false;
  std::string myFilename;
  double verrechnungoriginal = 0;
  bool verrechnungerfolgt = false;
  double gssp = 0;
  TDateTime faelligsp = 0;

  // The text with the variables of this document replaced.
  std::string fillin(int kunde, const std::string& text);
  // Output and, for a new document, the bookings; closes the form.
  void BitBtn20Click();
  void BitBtn1Click();
  void ComboBox1Exit();
  // The series handshake (WM_USER+1).
  void drucke();
  // The choice read again and set on the stored document `shown`.
  void aktrechnung(int shown);

 protected:
  // Renders the invoice of the current rows to RW's destination; the
  // attachment page only for the first copy.
  void dokument(int numkopie);

  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class layout;
  enum class ausgabe { drucken, email };

  void build();
  void connect_controls();
  void render(TDestination destination);
  void render_preview() { render(dPreview); }
  void output(ausgabe sender);
  // A cancelled dialog throws report::output_failed when the document
  // depends on the print (required), and prints nothing otherwise.
  void print_copies(int copies, bool dialog, bool required = true);
  void store_options();
  void book_new_document();
  void offset_overpayments();
  // True when the payment form is to complete the receipt.
  bool immediate_payment();
  void show_payment_form();
  void after_failed_output();

  void fill_choice();
  void load_existing(int shown);
  void start_new();
  void read_overpayments();
  void enable_buttons();
  // A new document has positions chosen in the picker.
  bool positions_chosen() const;
  void set_options(int positionen);
  int options() const;
  int mode() const;
  void press_mode(int mode);
  void select_language(int index);
  void choose_text(QComboBox& box, const char* field);
  // The text lists show the document's text blocks.
  void show_text_choices();
  void show_texts();
  bool is_new() const { return ComboBox1.currentText() == "neu"; }

  int offset(int art) const;
  int shown_invoice() const;
  int shown_delivery() const;
  int shown_operation() const;

  void fill_picker();
  void open_picker();

  const rechnungsart art_;
  // The picker of this form while it shows; picker_ is the one in use.
  std::unique_ptr<TALP> alp_;
  std::unique_ptr<TARP> arp_;
  TPositionsauswahl* picker_ = nullptr;
  // The document choice last read.
  QString choice_;
  Tgposarray totals_{};
  int render_pages_ = 0;
  int numkopie_ = 1;
  int serie_ = 0;
  bool vksperre_before_ = false;
  bool payment_form_wanted_ = false;
  // While a document just booked goes out, its lines show the quantities
  // it booked and its backorder list the one of the rendering before.
  bool gebucht_ = false;
  std::vector<std::string> rueckstand_;
};
