/*
 * Lays out and prints the columns of a position table, and packs and unpacks tagged lines. The
 * calls build on each other: measure fixes font size, split flag, widths and positions; set_tabs
 * turns the positions into tab stops; print_head and cell print at those stops. Clearing the
 * component's tabs or measuring again makes set_tabs necessary once more. tagged_line and getteil
 * stand apart and are each other's inverse for parts that hold no such tags themselves.
 */
#include "app/report/DocumentTable.h"

#include <algorithm>

namespace report {

namespace {

// Length of the UTF-8 character that starts at byte i.
size_t char_length(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

// The cut falls after the first blank where the first part is longer than half the whole. With a
// whole of 10 and blanks ending at 4 and 6, it comes at 6, and the blank stays with the first
// part. Without such a blank the first part takes the entire text and the second is empty.
std::pair<std::string, std::string> splitter::operator()(TReportWorks& rw, const std::string& text, double width) {
  const double whole = rw.GetTextLength(text);
  if (whole < width) return {text, std::string()};
  size_t end = 0;
  while (end < text.size()) {
    // Stepping by whole characters keeps a multi-byte letter from being measured or cut in half;
    // min stops a truncated last character from running past the end.
    end = std::min(text.size(), end + char_length(text, end));
    if (text[end - 1] == ' ' && rw.GetTextLength(text.substr(0, end)) > whole / 2) break;
  }
  std::string first = text.substr(0, end);
  split_width = std::max(split_width, rw.GetTextLength(first));
  return {std::move(first), text.substr(end)};
}

position_table::position_table(std::vector<table_column> columns, table_geometry geometry)
    : columns_(std::move(columns)), geometry_(geometry) {}

double position_table::measure_once(TReportWorks& rw, const std::function<std::vector<std::string>(int)>& texts,
                                    int split_code) {
  rw.SetFont(geometry_.font, size_);
  double sum = 0;
  for (table_column& column : columns_) {
    // Each pass starts again from the caption, so widths measured in a larger font do not linger.
    column.width = rw.GetTextLength(column.caption);
    for (const std::string& text : texts(column.code)) {
      // Width 0 makes the splitter divide every text, however short, and so also records the
      // widest first part in split_width.
      const std::string measured = split_ && column.code == split_code ? splitter_(rw, text, 0).first : text;
      column.width = std::max(column.width, rw.GetTextLength(measured));
    }
    sum += column.width;
  }
  return sum;
}

void position_table::measure(TReportWorks& rw, const std::function<std::vector<std::string>(int code)>& texts,
                             int split_code) {
  size_ = 10;
  split_ = false;
  double sum = measure_once(rw, texts, split_code);
  // Each stage runs only when the one before is still too wide: 10 pt, 8 pt, then 8 pt with the
  // split. The last result is taken even if it exceeds the limit.
  if (sum > geometry_.limit) {
    size_ = 8;
    sum = measure_once(rw, texts, split_code);
    if (sum > geometry_.limit) {
      split_ = true;
      sum = measure_once(rw, texts, split_code);
    }
  }
  // The difference is shared equally: four columns measuring 13 in a table of 17 gain 1 each. A
  // sum above the table width gives a negative share, so the columns shrink and still end at the
  // right edge.
  const double extra = (geometry_.width - sum) / static_cast<double>(columns_.size());
  double x = geometry_.left;
  for (table_column& column : columns_) {
    column.width += extra;
    column.x = x;
    x += column.width;
  }
}

const table_column* position_table::column(int code) const {
  for (const table_column& column : columns_)
    if (column.code == code) return &column;
  return nullptr;
}

void position_table::set_tabs(TReportWorks& rw) {
  rw.ClearTabs();
  for (table_column& column : columns_) {
    const double at = column.justify == jLeft ? column.x + geometry_.inset : column.x + column.width - geometry_.inset;
    // PrintTab is given this number later, so a column that has not been through set_tabs still
    // holds 0.
    column.tab = rw.SetTab(at, column.justify) + 1;
  }
}

void position_table::print_head(TReportWorks& rw, double y) const {
  const double top = y - 0.1;
  // The head is 0.1 lower in 8 pt: for y = 10 the rules lie at 9.9 and 10.5 in 10 pt, at 9.9 and
  // 10.4 in 8 pt.
  const double bottom = y + 0.4 + 0.1 * f10();
  const double right = geometry_.left + geometry_.width;
  rw.GoToXY(geometry_.left, top);
  rw.LineTo(right, top);
  rw.GoToXY(geometry_.left, bottom);
  rw.LineTo(right, bottom);
  for (const table_column& column : columns_) {
    for (const double edge : {column.x, column.x + column.width}) {
      rw.GoToXY(edge, top);
      rw.LineTo(edge, bottom);
    }
  }
  rw.SetFont(geometry_.font, size_);
  rw.GotoY(y);
  for (const table_column& column : columns_) rw.PrintTab(column.tab, column.caption);
}

void position_table::cell(TReportWorks& rw, int code, const std::string& text) const {
  // A code the table does not have prints nothing, so callers may offer cells for columns left
  // out.
  if (const table_column* c = column(code); c != nullptr) rw.PrintTab(c->tab, text);
}

// The parts "a" and "b" give "(1)a(2)b(3)"; the closing tag lets the last part be found like the
// others.
std::string tagged_line(const std::vector<std::string>& parts) {
  std::string line;
  for (size_t k = 0; k < parts.size(); ++k) line += "(" + std::to_string(k + 1) + ")" + parts[k];
  return line + "(" + std::to_string(parts.size() + 1) + ")";
}

// From "(1)a(2)b(3)", k = 2 gives "b". A missing opening tag gives an empty text, a missing
// closing tag the rest of the line.
std::string getteil(int k, const std::string& line) {
  const std::string open = "(" + std::to_string(k) + ")";
  const std::string close = "(" + std::to_string(k + 1) + ")";
  const size_t from = line.find(open);
  if (from == std::string::npos) return std::string();
  const size_t start = from + open.size();
  const size_t to = line.find(close, start);
  return line.substr(start, to == std::string::npos ? std::string::npos : to - start);
}

}  // namespace report
