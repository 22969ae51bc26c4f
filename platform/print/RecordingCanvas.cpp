/*
 * Forwards each drawing call to the wrapped surface first and then appends an entry with the font,
 * pen and brush in force, so a call that throws leaves no entry. The entries stay in drawing
 * order, and the text checks rest on that: on one page a later entry lies over an earlier one.
 * Neighbouring characters are joined into runs for the dump and for reading a page. Positions are
 * kept in surface units and become centimetres only on output.
 */
#include "platform/print/RecordingCanvas.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/rtl/CodePage.h"

namespace print {
namespace {

std::string cm(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

std::string colour(const QColor& c) { return c.name().toStdString(); }

// UTF-8 text in double quotes, inner quotes doubled.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string quoted(const std::u32string& text) {
  std::string utf8;
  for (char32_t c : text) rtl::utf8_append(utf8, c);
  return quoted(std::string_view(utf8));
}

// The letters come in the fixed order B, I, U, S: bold and underlined gives "BU", and no style
// leaves out the blank as well.
std::string font_text(const Font& f) {
  std::string styles;
  if (f.style & fsBold) styles += 'B';
  if (f.style & fsItalic) styles += 'I';
  if (f.style & fsUnderline) styles += 'U';
  if (f.style & fsStrikeOut) styles += 'S';
  return "\"" + f.name + "\" " + std::to_string(f.size) + (styles.empty() ? "" : " " + styles) + " " +
         colour(f.color);
}

// Style and mode appear as their enum numbers: a red dashed pen of width 3 in source-over mode
// reads "pen #ff0000 3 2 0".
std::string pen_text(const Pen& p) {
  return "pen " + colour(p.color) + " " + std::to_string(p.width) + " " + std::to_string(int(p.style)) +
         " " + std::to_string(int(p.mode));
}

std::string brush_text(const Brush& b) { return "brush " + colour(b.color) + " " + std::to_string(int(b.style)); }

const char* orientation_text(Orientation o) { return o == Orientation::landscape ? "landscape" : "portrait"; }

// A text call that continues the previous one on the same line.
bool continues(const RecordedCall& previous, const RecordedCall& next) {
  // The next cell must start exactly where the previous one ended: after a character at x 100 with
  // advance 20 only x 120 continues the run. The pen may differ, as text lines don't show it.
  return previous.kind == RecordedCall::Kind::text && next.kind == RecordedCall::Kind::text &&
         previous.page == next.page && previous.font == next.font && previous.brush == next.brush &&
         next.a.y() == previous.a.y() && next.a.x() == previous.b.x();
}

// The area a later call paints opaquely, if any.
std::optional<QRect> opaque_area(const RecordedCall& c) {
  // A shape without a brush shows only its outline and hides no text, while fills and images count
  // whatever the brush is. An ellipse is represented by its bounding rectangle.
  const bool filled_shape = (c.kind == RecordedCall::Kind::rectangle || c.kind == RecordedCall::Kind::ellipse) &&
                            c.brush.style != Qt::NoBrush;
  if (!filled_shape && c.kind != RecordedCall::Kind::fill && c.kind != RecordedCall::Kind::image) return std::nullopt;
  return QRect(c.a, c.b).normalized();
}

}  // namespace

// The offset leads from the printable area to the physical corner. With no offset and 254 units
// per inch, x = 100 gives 100 * 2.54 / 254 = 1 cm.
double RecordingCanvas::cm_x(int x) const {
  return (x + origin_offset().x()) * 2.54 / units_per_inch_x();
}

double RecordingCanvas::cm_y(int y) const {
  return (y + origin_offset().y()) * 2.54 / units_per_inch_y();
}

// Copies the drawing state, because the wrapped surface changes it later. The returned reference
// holds only until the next record(), which may move the entries, so callers fill in their extra
// fields at once.
RecordedCall& RecordingCanvas::record(RecordedCall::Kind kind, QPoint a, QPoint b) {
  RecordedCall call;
  call.kind = kind;
  call.page = page_;
  call.a = a;
  call.b = b;
  call.font = inner_->font();
  call.pen = inner_->pen();
  call.brush = inner_->brush();
  calls_.push_back(std::move(call));
  return calls_.back();
}

void RecordingCanvas::begin_document(const Job& job) {
  inner_->begin_document(job);
  page_ = 1;
  RecordedCall& call = record(RecordedCall::Kind::begin);
  call.job = job;
  call.orientation = job.orientation;
}

void RecordingCanvas::new_page(Orientation orientation) {
  inner_->new_page(orientation);
  // Counted before recording, so that the page entry bears the new page's number: the first
  // new_page() is listed under p2.
  ++page_;
  record(RecordedCall::Kind::page).orientation = orientation;
}

void RecordingCanvas::end_document() {
  inner_->end_document();
  record(RecordedCall::Kind::end);
}

int RecordingCanvas::draw_char(QPoint top_left, char32_t c) {
  const int width = inner_->draw_char(top_left, c);
  // The end point is where a following character would start; continues() compares against it.
  RecordedCall& call = record(RecordedCall::Kind::text, top_left, top_left + QPoint(width, 0));
  call.text = std::u32string(1, c);
  call.advance = width;
  call.height = inner_->text_height();
  return width;
}

void RecordingCanvas::line(QPoint from, QPoint to) {
  inner_->line(from, to);
  record(RecordedCall::Kind::line, from, to);
}

void RecordingCanvas::rectangle(QPoint a, QPoint b) {
  inner_->rectangle(a, b);
  record(RecordedCall::Kind::rectangle, a, b);
}

void RecordingCanvas::ellipse(QPoint a, QPoint b) {
  inner_->ellipse(a, b);
  record(RecordedCall::Kind::ellipse, a, b);
}

void RecordingCanvas::fill(const QRect& area, const QColor& color) {
  inner_->fill(area, color);
  // Adds the size because QRect's bottomRight() is one less: QRect(10, 20, 30, 40) is recorded
  // from (10, 20) to (40, 60).
  record(RecordedCall::Kind::fill, area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()))
      .color = color;
}

void RecordingCanvas::draw_image(const QRect& area, const QImage& picture) {
  inner_->draw_image(area, picture);
  record(RecordedCall::Kind::image, area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()))
      .image_size = picture.size();
}

// Looks back from each inked character, so of two that collide the later one is reported, and once
// only, however many lie below it.
std::string RecordingCanvas::overprinted_text() const {
  auto cell = [](const RecordedCall& c) { return QRect(c.a, QSize(c.advance, c.height)); };
  auto ink = [](const RecordedCall& c) { return c.kind == RecordedCall::Kind::text && c.text != U" "; };
  std::string overprinted;
  for (size_t i = 0; i < calls_.size(); ++i) {
    const RecordedCall& c = calls_[i];
    if (!ink(c)) continue;
    const QPoint centre = cell(c).center();
    const bool over = std::any_of(calls_.begin(), calls_.begin() + static_cast<std::ptrdiff_t>(i),
                                  [&](const RecordedCall& earlier) {
                                    // Testing the centre lets touching neighbours pass: with cells
                                    // 20 wide at 100 and 120, the second has its centre at 129 and
                                    // the first ends at 119.
                                    return ink(earlier) && earlier.page == c.page && cell(earlier).contains(centre);
                                  });
    if (over)
      for (char32_t ch : c.text) rtl::utf8_append(overprinted, ch);
  }
  return overprinted;
}

std::vector<RecordingCanvas::TextRun> RecordingCanvas::text_runs(int page) const {
  std::vector<TextRun> runs;
  for (size_t i = 0; i < calls_.size(); ++i) {
    const RecordedCall& c = calls_[i];
    if (c.kind != RecordedCall::Kind::text || c.page != page) continue;
    TextRun run{{}, cm_x(c.a.x()), cm_y(c.a.y())};
    for (char32_t ch : c.text) rtl::utf8_append(run.text, ch);
    // Moves i along with the run, so each character is compared with its direct predecessor and
    // the outer loop resumes behind the run. An entry of another kind in between, such as a line,
    // ends it.
    while (i + 1 < calls_.size() && continues(calls_[i], calls_[i + 1]))
      for (char32_t ch : calls_[++i].text) rtl::utf8_append(run.text, ch);
    runs.push_back(std::move(run));
  }
  return runs;
}

std::string RecordingCanvas::covered_text() const {
  struct Opaque {
    size_t index;
    int page;
    QRect area;
  };
  std::vector<Opaque> opaque;
  // The index keeps the place in the drawing order, which decides below whether an area lies over
  // a character or under it.
  for (size_t i = 0; i < calls_.size(); ++i)
    if (const std::optional<QRect> area = opaque_area(calls_[i])) opaque.push_back({i, calls_[i].page, *area});
  std::string covered;
  for (size_t i = 0; i < calls_.size(); ++i) {
    const RecordedCall& c = calls_[i];
    // Blanks are not left out here, unlike in overprinted_text().
    if (c.kind != RecordedCall::Kind::text) continue;
    const QPoint centre = c.a + QPoint(c.advance / 2, c.height / 2);
    const bool hidden = std::any_of(opaque.begin(), opaque.end(), [&](const Opaque& o) {
      return o.index > i && o.page == c.page && o.area.contains(centre);
    });
    if (hidden)
      for (char32_t ch : c.text) rtl::utf8_append(covered, ch);
  }
  return covered;
}

std::string RecordingCanvas::dump() const {
  std::string out;
  auto corners = [this](const RecordedCall& c) {
    return cm(cm_x(c.a.x())) + " " + cm(cm_y(c.a.y())) + " " + cm(cm_x(c.b.x())) + " " + cm(cm_y(c.b.y()));
  };
  for (size_t i = 0; i < calls_.size(); ++i) {
    const RecordedCall& c = calls_[i];
    const std::string page = "p" + std::to_string(c.page) + " ";
    switch (c.kind) {
      case RecordedCall::Kind::begin:
        out += page + "begin " + quoted(std::string_view(c.job.title)) + " copies " +
               std::to_string(c.job.copies) + " " + orientation_text(c.orientation) + "\n";
        break;
      case RecordedCall::Kind::page:
        out += page + "page " + orientation_text(c.orientation) + "\n";
        break;
      case RecordedCall::Kind::end:
        out += page + "end\n";
        break;
      case RecordedCall::Kind::text: {
        // Position, font and brush of the line come from c, the first character, while i moves on
        // to the last one joined.
        std::u32string run = c.text;
        while (i + 1 < calls_.size() && continues(calls_[i], calls_[i + 1])) run += calls_[++i].text;
        out += page + "text " + cm(cm_x(c.a.x())) + " " + cm(cm_y(c.a.y())) + " " + font_text(c.font) +
               (c.brush.style == Qt::NoBrush ? "" : " opaque " + colour(c.brush.color)) + " " + quoted(run) +
               "\n";
        break;
      }
      case RecordedCall::Kind::line:
        out += page + "line " + corners(c) + " " + pen_text(c.pen) + "\n";
        break;
      case RecordedCall::Kind::rectangle:
        out += page + "rectangle " + corners(c) + " " + pen_text(c.pen) + " " + brush_text(c.brush) + "\n";
        break;
      case RecordedCall::Kind::ellipse:
        out += page + "ellipse " + corners(c) + " " + pen_text(c.pen) + " " + brush_text(c.brush) + "\n";
        break;
      case RecordedCall::Kind::fill:
        out += page + "fill " + corners(c) + " " + colour(c.color) + "\n";
        break;
      case RecordedCall::Kind::image:
        out += page + "image " + corners(c) + " " + std::to_string(c.image_size.width()) + "x" +
               std::to_string(c.image_size.height()) + "\n";
        break;
    }
  }
  return out;
}

}  // namespace print
