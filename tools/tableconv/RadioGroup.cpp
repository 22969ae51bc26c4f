/*
 * Stacks one radio button per item and maps between the checked button and its position in
 * buttons_; the Qt parent owns the buttons, so the vector holds plain pointers.
 */
#include "tools/tableconv/RadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const std::vector<std::string>& items, int item_index, QWidget* parent)
    : QGroupBox(parent) {
  auto* layout = new QVBoxLayout(this);
  for (const std::string& item : items) {
    auto* button = new QRadioButton(QString::fromStdString(item), this);
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  SetItemIndex(item_index);
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  // An index out of range, such as -1, leaves the choice as it was.
  if (index >= 0 && index < static_cast<int>(buttons_.size())) buttons_[static_cast<size_t>(index)]->setChecked(true);
}
