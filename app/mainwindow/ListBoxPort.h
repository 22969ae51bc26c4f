#pragma once
// A list box of a form as the data module fills it: the rules change the
// entries' texts through a string list, and the list widget follows every
// change; selections and the current entry are the widget's own.

#include <string>

#include <QListWidget>

#include "app/data/ListPort.h"
#include "platform/rtl/StringList.h"

namespace mainwindow {

class list_box_port : public data::list_port {
 public:
  // Starts from the entries the list holds now.
  explicit list_box_port(QListWidget& list);
  list_box_port(const list_box_port&) = delete;
  list_box_port& operator=(const list_box_port&) = delete;

  TStrings& items() override { return items_; }
  int item_index() const override { return list_.currentRow(); }
  void set_item_index(int index) override;
  void set_selected(int index, bool selected) override;
  std::string text() const override;
  void set_text(const std::string& text) override;
  int text_width(const std::string& text) const override;

 private:
  void sync();

  QListWidget& list_;
  TStringList items_;
};

}  // namespace mainwindow
