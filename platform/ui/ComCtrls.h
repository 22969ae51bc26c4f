// The header control: a row of captioned sections above the controls of a
// row, which the user can click and widen. Sections can be drawn by the
// form itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QStandardItemModel>

struct THeaderSection {
  std::string Text;
  int Width = 50;
  bool AllowClick = true;
};

class THeaderControl : public QHeaderView {
  Q_OBJECT

 public:
  explicit THeaderControl(QWidget* parent = nullptr);

  int SectionCount() const { return count(); }
  void SetSections(const std::vector<THeaderSection>& sections);
  const THeaderSection& Section(int index) const { return sections_.at(static_cast<size_t>(index)); }
  int SectionLeft(int index) const { return sectionPosition(index); }
  int SectionWidth(int index) const { return sectionSize(index); }
  // Sets a width by code; OnSectionResize is for the user's drags only.
  void SetSectionWidth(int index, int width);

  std::function<void(int section)> OnSectionClick;
  std::function<void(int section)> OnSectionResize;
  // Owner drawing: the form paints the whole section rectangle.
  std::function<void(QPainter& painter, int section, const QRect& rect)> OnDrawSection;
  std::function<void()> OnResize;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStandardItemModel model_;
  std::vector<THeaderSection> sections_;
  bool setting_ = false;
};
