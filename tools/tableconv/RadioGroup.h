#pragma once
// A framed group of radio buttons of which one is chosen, by index.

#include <string>
#include <vector>

#include <QGroupBox>

class QRadioButton;

class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const std::vector<std::string>& items, int item_index, QWidget* parent = nullptr);

  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton& Button(int index) const { return *buttons_.at(static_cast<size_t>(index)); }

 private:
  std::vector<QRadioButton*> buttons_;
};
