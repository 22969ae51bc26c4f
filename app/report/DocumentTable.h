#pragma once
// The position table of a printed document: its columns measured over every
// position in 10 pt, then 8 pt, then with the description split on two
// lines, spread over the table width; its head with rules and captions; and
// the stored back-order lines whose parts are tagged "(1)" … "(9)".

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/report/RptWorks.h"

namespace report {

// Where the table lies and when it is too wide; document forms that lay
// out differently pass their own.
struct table_geometry {
  double left = 1.5;
  double width = 17;
  // A sum of measured widths above this shrinks the font, then splits.
  double limit = 15;
  // The gap between a tab stop and its column edge.
  double inset = 0.1;
  const char* font = "Arial";
};

struct table_column {
  int code = 0;
  TJustify justify = jLeft;
  std::string caption;
  double x = 0;
  double width = 0;
  // The tab stop of the column (rw.SetTab index + 1), set by set_tabs.
  int tab = 0;
};

// The description split into two lines: a text narrower than width stays
// whole; otherwise the first part grows to the first blank past half the
// text's width. The widest first part met is kept as split_width.
class splitter {
 public:
  std::pair<std::string, std::string> operator()(TReportWorks& rw, const std::string& text, double width);
  double split_width = 0;
};

class position_table {
 public:
  position_table(std::vector<table_column> columns, table_geometry geometry = {});

  // texts(code) gives the column's content over all positions; the column
  // of split_code is measured by its first part when the table is split.
  // Fixes the font size (10 or 8), the split flag and the columns.
  void measure(TReportWorks& rw, const std::function<std::vector<std::string>(int code)>& texts, int split_code);

  int font_size() const { return size_; }
  bool split() const { return split_; }
  int f10() const { return size_ == 10 ? 1 : 0; }
  int f8() const { return size_ == 8 ? 1 : 0; }
  const std::vector<table_column>& columns() const { return columns_; }
  const table_column* column(int code) const;
  const table_column& last() const { return columns_.back(); }
  splitter& splits() { return splitter_; }

  // Tab stops of the columns: left-aligned at x + inset, right-aligned at
  // the right edge − inset. Clears the component's other tabs.
  void set_tabs(TReportWorks& rw);
  // Rules above and below the head row at y and the captions between.
  void print_head(TReportWorks& rw, double y) const;
  // Prints text in the column of code at the current line.
  void cell(TReportWorks& rw, int code, const std::string& text) const;

 private:
  double measure_once(TReportWorks& rw, const std::function<std::vector<std::string>(int)>& texts, int split_code);

  std::vector<table_column> columns_;
  table_geometry geometry_;
  int size_ = 10;
  bool split_ = false;
  splitter splitter_;
};

// A back-order line: the texts of the codes 1 … 8 between the tags "(1)" …
// "(9)"; part(k, line) the text between "(k)" and "(k+1)".
std::string tagged_line(const std::vector<std::string>& parts);
std::string getteil(int k, const std::string& line);

}  // namespace report
