#pragma once
// TS1: the customer orders that wait for a set of articles, a work list of
// them and the arrival notices mailed to the customers marked "Ja". Its
// callers make it directly, fill al and show it; the article form hides
// "Benachrichtigen" and the column "Nachricht".

#include <QPushButton>
#include <string>
#include <vector>

#include "app/report/RptWorks.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HyperGrid.h"

class TS1 : public TForm {
  Q_OBJECT

 public:
  // Grid columns the form reads back.
  static constexpr int kKunde = 0, kVorgang = 1, kBestellung = 2, kPosition = 3, kAnzahl = 4, kEinheit = 5,
                       kArtikel = 6, kBezeichnung = 7, kTelefon = 8, kEMail = 9, kNachricht = 10;

  TS1();
  ~TS1() override;

  THyperGrid HyperGrid1;
  QPushButton BitBtn1, BitBtn2, BitBtn3;
  TReportWorks rw;
  TPrintDialog pd;
  // The articles, filled by the caller; the waiting positions, one line of
  // eight ";"-terminated fields each, sorted.
  TStringList al, sl;
  int col = -1, row = -1;

  // As the article management form shows it: without "Benachrichtigen"
  // and without the column "Nachricht".
  void artikelansicht();

  void HyperGrid1EnterCell(int column, int r);
  void HyperGrid1Click();
  void HyperGrid1FixedCellClick(int column);
  // The work list, on the printer.
  void BitBtn1Click();
  // The arrival notices.
  void BitBtn2Click();
  // The body of the notice to kunde of the grid's rows.
  std::string notice(int kunde, const std::vector<int>& rows) const;
  // The text with ANREDE replaced by the customer's salutation.
  std::string fillin(int kunde, const std::string& text) const;

 protected:
  void FormShow() override;

 private:
  void build();
  void fill_grid();
  void toggle(int r);
  bool notices_shown() const;
  void work_list_head(double& y);
  void frames(double y);
};

// Field n (from 1) of a line of ";"-terminated fields.
std::string parse(const std::string& line, int n);
// The lines joined without separator.
std::string stringlisttostring(const TStrings& list);
