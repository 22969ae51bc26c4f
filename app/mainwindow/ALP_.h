#pragma once
// The position pickers of the sales documents: a multi-select list of the
// operation's positions in three columns, filled and pre-selected by the
// business rules; the caller reads the selection after the modal run.
// TALP serves deliveries, TARP invoices; both are built alike.

#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>

#include "app/data/ListPort.h"
#include "app/mainwindow/ListBoxPort.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

namespace mainwindow {

// An entry's three columns: before the first tab, between the first and
// the second, the rest. Without a tab the whole text is the second.
struct position_spalten {
  std::string erste, zweite, dritte;
};
position_spalten split_position(const std::string& entry);

}  // namespace mainwindow

class TPositionsauswahl : public TForm, public data::list_port {
  Q_OBJECT

 public:
  QListWidget ListBox1;
  TPanel Panel1;
  QPushButton BitBtn1;
  // Pixel widths of the first and second column, set by the filler.
  int tab1 = 0;
  int tab2 = 0;
  // The help page of the dialog.
  int HelpContext = 0;

  // Selected entries, in list order.
  std::vector<int> selected() const;

  // list_port: the rules fill the list and pre-select entries.
  TStrings& items() override { return port_.items(); }
  int item_index() const override { return port_.item_index(); }
  void set_item_index(int index) override { port_.set_item_index(index); }
  void set_selected(int index, bool selected) override { port_.set_selected(index, selected); }
  std::string text() const override { return port_.text(); }
  void set_text(const std::string& text) override { port_.set_text(text); }
  int text_width(const std::string& text) const override { return port_.text_width(text); }

 protected:
  TPositionsauswahl(const char* name, const char* caption, int help_context, int client_width, int client_height);
  ~TPositionsauswahl() override;
  void FormResize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Delegate;
  // The entries' texts; the list widget follows them.
  mainwindow::list_box_port port_{ListBox1};
};

class TALP : public TPositionsauswahl {
  Q_OBJECT

 public:
  TALP();
};

class TARP : public TPositionsauswahl {
  Q_OBJECT

 public:
  TARP();
};

// Set while the pickers exist.
extern TALP* ALP;
extern TARP* ARP;
