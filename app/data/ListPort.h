#pragma once
// What the data module fills in a list or combo box of a form: its items,
// the selected index and the text shown. Forms implement it over their
// controls; tests fake it.

#include <string>

class TStrings;

namespace data {

class list_port {
 public:
  virtual ~list_port() = default;
  virtual TStrings& items() = 0;
  virtual int item_index() const = 0;
  virtual void set_item_index(int index) = 0;
  // Marks an item selected in a list that allows several; a control that
  // holds one selection makes it the selected item.
  virtual void set_selected(int index, bool selected) {
    if (selected) set_item_index(index);
  }
  virtual std::string text() const = 0;
  virtual void set_text(const std::string& text) = 0;
  // Width of a text in the control's font, in pixels.
  virtual int text_width(const std::string& text) const = 0;
};

}  // namespace data
