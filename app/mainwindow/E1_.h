#pragma once
// The article picker: finds a single article (master with its first and
// second variant) by number, match code or barcode and writes its article
// number into the article field its caller is working on.

#include <string>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "platform/ui/DBGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

// master*first*second, each variant number with at least four digits.
std::string makeartikelnummer(const std::string& master, int v1, int v2);
// A typed or scanned entry made into an article key. From the right end,
// every character that is not a digit separates: the first cuts off the
// second variant, the second the first variant, and the rest is the master
// (other separators stay in it). Without a master the second variant is 0
// and the first separator from the right splits master and first variant;
// a master still empty is "0". A variant that is no whole number is 0000.
std::string makeartikelnummer(const std::string& text);

namespace mainwindow {

// A typed or scanned article number split from the right into the master
// number and the two variant numbers.
struct artikel_teile {
  std::string master;
  int v1 = 0;
  int v2 = 0;
};
// Numeric search: letters count as upper-case characters of a part, every
// other character separates. Barcode: only digits belong to a part.
artikel_teile split_artikelnummer(const std::string& text, bool digits_only);

}  // namespace mainwindow

class TE1 : public TForm {
  Q_OBJECT

 public:
  // Posted to itself after a barcode hit: the search field is emptied and
  // focused for the next scan.
  static constexpr unsigned ZR_Barcode = WM_USER + 1;

  TE1();

  TDBGrid DBGrid1;
  TDBGrid DBGrid2;
  TDBGrid DBGrid3;
  TPanel Panel1;
  QLabel Label1;
  QLineEdit Edit1;
  TPanel Panel2;
  QToolButton Numerisch;
  QToolButton Alphabetisch;
  QToolButton Barcode;
  QPushButton BitBtn1;

  void Edit1Change();
  void BitBtn1Click();

 protected:
  void FormShow() override;
  void FormResize() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  QButtonGroup modes_;

  void ModeClick();
  void position(const mainwindow::artikel_teile& teile);
  // keinvalidieren: the rules' guard of the position's article, if any.
  void write_article(TDataSet& positions, const std::string& artikel, bool* keinvalidieren);
};

// Set while the picker is open.
extern TE1* E1;
