#pragma once
// TLabelWorks: prints sheets of adhesive labels through a report component.
// It keeps the sheet's geometry (margins, label size, gaps, rows and
// columns), from the table of standard sheet types or set freely, and walks
// label by label: StartLabels, lines into the current label, NextLabel,
// EndLabels. Page breaks and the label outlines of the preview follow.

#include <QImage>
#include <string>

#include "app/report/RptWorks.h"
#include "platform/print/Canvas.h"

enum TLabelType {
  Avery5095, Avery5160, Avery5161, Avery5162, Avery5163, Avery5164, Avery5165,
  Avery5196, Avery5197, Avery5198, Avery5199, Avery5266, Avery5267, Avery5293,
  Avery5294, Avery5295, Avery5383, Avery5384, Avery5385, Avery5386, Avery5388,
  Avery5389, Avery5395, Avery5660, Avery5662, Avery5663, Custom
};

class TLabelWorks {
 public:
  TLabelWorks() = default;
  TLabelWorks(const TLabelWorks&) = delete;
  TLabelWorks& operator=(const TLabelWorks&) = delete;

  // Geometry, in the unit Measure.
  int Columns = 0;
  float Gap = 0;      // between two label rows
  bool Gridlines = false;
  float Height = 0;
  float LeftMargin = 0;  // also the right margin
  float LeftOffset = 0;  // text indent inside a label
  int Rows = 0;
  float Spacing = 0;  // between two label columns
  int StartLabel = 1;
  float TopMargin = 0;  // also the bottom margin
  float TopOffset = 0;  // first text line below the label's top edge
  float Width = 0;
  // The report component that prints; not owned.
  TReportWorks* Output = nullptr;

  TLabelType LabelType() const { return FLabelType; }
  // Loads the sheet type's geometry in the current unit; Custom keeps the
  // margins, rows and label size.
  void SetType(TLabelType type);
  TUnits Measure() const { return FMeasure; }
  // Converts the geometry into the new unit.
  void SetMeasure(TUnits measure);
  const print::Font& LabelFont() const { return FLabelFont; }
  // Applied to the output at once while a run is active.
  void SetLabelFont(const print::Font& font);
  bool IsRound() const { return RoundLabel; }

  void StartLabels();
  void PrintLabelLine(const std::string& s);
  void NextLabel();
  void GoToTop();
  void EndLabels();

  // Shapes inside the current label, from its corner in the label unit.
  void DrawBox(float x1, float y1, float x2, float y2);
  void DrawEllipse(float x1, float y1, float x2, float y2);
  void DrawLine(float x1, float y1, float x2, float y2);
  void DrawPicture(float x1, float y1, float x2, float y2, const QImage& picture);
  // The outlines of every label of a sheet.
  void DrawGrid();

  // Position of the current label, 0-based, and its running number.
  int CurrentRow() const { return Row; }
  int CurrentColumn() const { return Column; }
  int CurrentLabel() const { return LabelNum; }
  bool printing() const { return FPrinting; }

  // Conversions over the output's device units per inch.
  int pixWidth() const { return getpixWidth(); }
  int pixHeight() const { return getpixHeight(); }
  int getpixWidth() const;
  int getpixHeight() const;
  int getpixelwidth(float z) const;
  float getmeasurewidth(int z) const;
  float getmeasureheight(int z) const;

 private:
  // Label unit per inch: 1, 2.54 or 72.
  static float factor(TUnits unit);
  float corner_x() const;
  float corner_y() const;
  void apply_font();
  TReportWorks& out() const;

  TLabelType FLabelType = Custom;
  TUnits FMeasure = uInch;
  print::Font FLabelFont;
  int Row = 0;
  int Column = 0;
  int LabelNum = 1;
  bool FPrinting = false;
  TUnits OldUnit = uInch;
  TLineMeasure OldLineMeasure = lmTextHeight;
  bool RoundLabel = false;
};
