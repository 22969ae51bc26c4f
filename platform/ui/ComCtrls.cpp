/*
 * Builds a clickable, resizable header on QHeaderView and passes its events to the form through
 * callbacks run inside ui::guarded. Captions go into the header's own item model, while the copied
 * section list supplies widths and decides which sections answer a click. While setting_ is true,
 * width changes come from code and OnSectionResize stays silent.
 */
#include "platform/ui/ComCtrls.h"

#include <QPainter>

#include "platform/ui/Forms.h"

THeaderControl::THeaderControl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setModel(&model_);
  setSectionsClickable(true);
  setSectionResizeMode(QHeaderView::Interactive);
  setStretchLastSection(false);
  setMinimumSectionSize(0);
  connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int) {
    if (!setting_ && OnSectionResize) ui::guarded([&] { OnSectionResize(index); });
  });
  connect(this, &QHeaderView::sectionClicked, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(sections_.size()) &&
        sections_[static_cast<size_t>(index)].AllowClick && OnSectionClick) {
      ui::guarded([&] { OnSectionClick(index); });
    }
  });
}

void THeaderControl::SetSections(const std::vector<THeaderSection>& sections) {
  setting_ = true;
  sections_ = sections;
  model_.clear();
  // The columns must exist before the loop, because Qt ignores header data and sizes for a section
  // beyond the column count.
  model_.setColumnCount(static_cast<int>(sections.size()));
  for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
    model_.setHeaderData(i, Qt::Horizontal,
                         QString::fromUtf8(sections[static_cast<size_t>(i)].Text.c_str()));
    resizeSection(i, sections[static_cast<size_t>(i)].Width);
  }
  setting_ = false;
}

void THeaderControl::SetSectionWidth(int index, int width) {
  setting_ = true;
  resizeSection(index, width);
  setting_ = false;
}

void THeaderControl::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!OnDrawSection) {
    QHeaderView::paintSection(painter, rect, logical_index);
    return;
  }
  painter->save();
  // The form may change pen, font or clipping here; save and restore keep that out of the next
  // section.
  ui::guarded([&] { OnDrawSection(*painter, logical_index, rect); });
  painter->restore();
}

void THeaderControl::resizeEvent(QResizeEvent* event) {
  QHeaderView::resizeEvent(event);
  if (OnResize) ui::guarded(OnResize);
}
