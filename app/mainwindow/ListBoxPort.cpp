/*
 * Keeps a string list and a list widget in step. The constructor copies the widget's entries, and
 * from then on a change to the list runs sync(), which matches the widget's row count first and
 * its texts second.
 */
#include "app/mainwindow/ListBoxPort.h"

#include <QFontMetrics>

namespace mainwindow {

list_box_port::list_box_port(QListWidget& list) : list_(list) {
  for (int i = 0; i < list_.count(); ++i) items_.Add(list_.item(i)->text().toStdString());
  // Hooked only after the copy: a sync after the first Add would delete the widget's remaining
  // rows.
  items_.OnChange = [this] { sync(); };
}

void list_box_port::sync() {
  while (list_.count() > items_.Count()) delete list_.takeItem(list_.count() - 1);
  while (list_.count() < items_.Count()) list_.addItem(QString());
  for (int i = 0; i < items_.Count(); ++i) {
    const QString text = QString::fromStdString(items_.Get(i));
    if (list_.item(i)->text() != text) list_.item(i)->setText(text);
  }
}

// NoUpdate leaves the selection as it is.
void list_box_port::set_item_index(int index) { list_.setCurrentRow(index, QItemSelectionModel::NoUpdate); }

void list_box_port::set_selected(int index, bool selected) {
  // The row must exist before it can be selected.
  sync();
  if (QListWidgetItem* item = list_.item(index)) item->setSelected(selected);
}

std::string list_box_port::text() const {
  const QListWidgetItem* item = list_.currentItem();
  return item != nullptr ? item->text().toStdString() : std::string();
}

void list_box_port::set_text(const std::string& text) { set_item_index(items_.IndexOf(text)); }

int list_box_port::text_width(const std::string& text) const {
  return QFontMetrics(list_.font()).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace mainwindow
