#pragma once
// The language list as the rules fill it; the combo box follows when the
// port goes out of scope.

#include <QComboBox>
#include <string>

#include "app/data/ListPort.h"
#include "platform/rtl/StringList.h"

namespace sales {

class combo_port : public data::list_port {
 public:
  explicit combo_port(QComboBox& box) : box_(box) {}
  ~combo_port() override {
    box_.clear();
    for (int i = 0; i < items_.Count(); ++i) box_.addItem(QString::fromUtf8(items_[i].c_str()));
  }
  TStrings& items() override { return items_; }
  int item_index() const override { return -1; }
  void set_item_index(int) override {}
  std::string text() const override { return std::string(); }
  void set_text(const std::string&) override {}
  int text_width(const std::string& text) const override {
    return box_.fontMetrics().horizontalAdvance(QString::fromUtf8(text.c_str()));
  }

 private:
  QComboBox& box_;
  TStringList items_;
};

}  // namespace sales
