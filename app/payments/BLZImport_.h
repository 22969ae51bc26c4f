#pragma once
// "BLZ - Import": the bank directory IBK (bank code, name, BIC) read from
// the central bank's bank-code file of fixed columns.

#include <map>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "platform/ui/Forms.h"

class TC1;

namespace payments {

// First and last 1-based column of each field, inclusive.
struct blz_spalten {
  int blz_von = 1, blz_bis = 8;
  int bank_von = 108, bank_bis = 134;
  int bic_von = 140, bic_bis = 147;
};

// What an import read and what it skipped: counts by reason and the first
// lines skipped, for one message at the end.
struct blz_bericht {
  static constexpr size_t gezeigt = 10;
  long eingelesen = 0;
  long abgelehnt = 0;
  std::map<std::string, long> gruende;
  std::vector<std::string> erste;  // "Zeile <n>: <reason>"

  void ablehnen(long zeile, const std::string& grund);
  // The German summary; empty when no line was skipped.
  std::string meldung() const;
};

// Reads the file (Windows code page, one record a line; a file that starts
// with the UTF-8 byte-order mark is UTF-8 without the mark, its columns
// counting characters) into IBK in one transaction: a code already there is
// updated, a new one appended; a line longer than a record of the central
// bank's file (168 characters, or the last column asked for), whose bank
// code is not 8 digits (the first not 0), with a control character or that
// the table refuses is skipped and counted, without a message of its own; the last line of a
// code wins, except that a blank BIC keeps the BIC read before. Raises
// EInOutError when the file cannot be read, leaving IBK as it was.
blz_bericht blz_einlesen(TC1& c1, const std::string& pfad, const blz_spalten& spalten);

}  // namespace payments

class TBLZImport : public TForm, public mainwindow::formular {
 public:
  TBLZImport();

  TForm& fenster() override { return *this; }

  QLabel Label1, Label2, Label3, Label4, Label5, Label6, Label7;
  QLineEdit Edit1;                                // file name, read-only
  QLineEdit Edit2, Edit3, Edit4, Edit5, Edit6, Edit7;  // column bounds
  QPushButton Button1, Button2;

  void Button1Click();
  void Edit1Change();
  void Button2Click();
};
