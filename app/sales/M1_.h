#pragma once
// TM1: the shipping notice ("Versandmitteilung"): an XHTML mail to the
// customer with the positions delivered now, the carrier, the tracking
// number and, on request, what follows later. Sending records the delivery
// as a delivery note and books a new one, whatever the mail's outcome.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <string>

#include "app/mainwindow/ALP_.h"
#include "app/mainwindow/Formulare.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TM1 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  TM1();

  TForm& fenster() override { return *this; }

  TPanel Panel1;
  QLabel Label1;
  // "neu" and the operation's stored delivery notes.
  QComboBox ComboBox1;
  QLabel Label2;
  // The carrier: free text with suggestions.
  QComboBox ComboBox2;
  QLabel Label3;
  // The tracking number.
  QLineEdit Edit1;
  QCheckBox CheckBox10;
  QPushButton BitBtn2;
  QPushButton BitBtn20;
  // The mail body as source text, one line per element.
  QPlainTextEdit Memo1;

  bool neuevorhanden = false;
  bool meldung = false;
  // The language of the order words; the notice has no language choice.
  int spr = 0;

  // Builds the body into Memo1 for the current note and choice; decides
  // and stores each position's quantity.
  void makeversandmitteilung();
  // The text with the notice's variables replaced.
  std::string fillin(int kunde, const std::string& text);
  void ComboBox1Exit();
  // "EMail senden": stores the note, mails the body, books a new note; closes.
  // A mail that fails takes the note and its booking back.
  void BitBtn20Click();

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormHide() override;

 private:
  void build();
  void connect_controls();
  void fill_choice();
  void start_new(bool with_defaults);
  void open_picker();
  void fill_picker();
  bool is_new() const { return ComboBox1.currentText() == "neu"; }
  // The customer has an address with "@" and the mail server is set.
  bool mail_possible() const;
  void send_notice();

  std::unique_ptr<TALP> alp_;
};
