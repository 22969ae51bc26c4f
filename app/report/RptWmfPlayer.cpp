/*
 * Draws a placeable Windows metafile into an image and builds the header such a file starts with.
 * The free function play takes the image size from the header's bounds and hands the rest to
 * Player, which steps through the records in order. Records change the drawing state, fill or free
 * numbered object slots, or paint with the current state. Reads of the data are bounded by Reader
 * or by size checks made beforehand, so a short or damaged file gives a partial or null image.
 */
#include "app/report/RptWmfPlayer.h"

#include <QPainter>
#include <QPolygonF>
#include <optional>
#include <string>
#include <vector>

namespace wmf {

namespace {

constexpr int kMetaHeaderBytes = 18;
// These caps limit what a file can make the player store: object slots, saved states and the
// pixels of one bitmap.
constexpr int kMaxObjects = 4096;
constexpr int kMaxSaveDepth = 256;
constexpr int64_t kMaxBitmapPixels = 16 * 1024 * 1024;

// Reads little-endian values inside one bounded span; a read past its end
// yields nothing.
class Reader {
 public:
  // Keeps only a view, so the bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  size_t size() const { return bytes_.size(); }
  std::optional<uint16_t> u16(size_t at) const {
    if (at + 2 > bytes_.size()) return std::nullopt;
    return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8);
  }
  std::optional<int16_t> i16(size_t at) const {
    const auto v = u16(at);
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
  }
  std::optional<uint32_t> u32(size_t at) const {
    if (at + 4 > bytes_.size()) return std::nullopt;
    return static_cast<uint32_t>(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 |
                                 static_cast<uint32_t>(byte(at + 3)) << 24);
  }
  // For parameters where a missing value may count as 0.
  int16_t s(size_t at) const { return i16(at).value_or(0); }
  // An offset past the end gives an empty view, where substr alone would throw.
  std::string_view sub(size_t at) const { return at < bytes_.size() ? bytes_.substr(at) : std::string_view(); }

 private:
  unsigned byte(size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  std::string_view bytes_;
};

// Red sits in the lowest byte, so 0x00FF0000 is pure blue.
QColor colorref(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A device-independent bitmap: header, colour table, rows bottom-up.
QImage read_dib(std::string_view data) {
  const Reader r(data);
  const auto header = r.u32(0);
  const auto width = r.u32(4), height = r.u32(8);
  const auto bits = r.u16(14);
  const auto compression = r.u32(16), used = r.u32(32);
  // Only uncompressed bitmaps with a header of at least 40 bytes are read; for anything else the
  // null image tells the caller to draw nothing.
  if (!header || *header < 40 || !width || !height || !bits || !compression || !used || *compression != 0) {
    return QImage();
  }
  const int64_t w = static_cast<int32_t>(*width);
  const int64_t h_signed = static_cast<int32_t>(*height);
  // A negative height marks rows stored top-down; the sign is kept in h_signed for placing them.
  const int64_t h = h_signed < 0 ? -h_signed : h_signed;
  const int depth = *bits;
  // The product is taken in 64 bits, so two large 32-bit sides cannot overflow before the cap is
  // tested.
  if (w <= 0 || h <= 0 || w * h > kMaxBitmapPixels) return QImage();
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32) return QImage();
  // A count of 0, or one not below the full table, means the full table: depth 4 with 0 used gives
  // 16 entries. Depths above 8 carry their colours in the pixels and get no palette here.
  const int64_t colours = depth <= 8 ? (*used != 0 && *used < (1u << depth) ? *used : (1u << depth)) : 0;
  const size_t table = *header;
  const size_t pixels = table + static_cast<size_t>(colours) * 4;
  // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, which take 12 bytes.
  const int64_t stride = ((w * depth + 31) / 32) * 4;
  // The first test keeps the unsigned subtraction from wrapping; together they guarantee that the
  // unchecked palette and row reads below stay inside the data.
  if (pixels > data.size() || static_cast<int64_t>(data.size() - pixels) < stride * h) return QImage();
  std::vector<QRgb> palette(static_cast<size_t>(colours));
  for (int64_t i = 0; i < colours; ++i) {
    const size_t at = table + static_cast<size_t>(i) * 4;
    // Table entries are stored blue, green, red and a spare byte.
    palette[i] = qRgb(static_cast<unsigned char>(data[at + 2]), static_cast<unsigned char>(data[at + 1]),
                      static_cast<unsigned char>(data[at]));
  }
  QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
  for (int64_t row = 0; row < h; ++row) {
    const unsigned char* line = reinterpret_cast<const unsigned char*>(data.data()) + pixels + row * stride;
    // Of three bottom-up rows, the first one stored lands at y 2.
    const int y = static_cast<int>(h_signed > 0 ? h - 1 - row : row);
    for (int64_t x = 0; x < w; ++x) {
      QRgb rgb;
      if (depth == 24 || depth == 32) {
        const unsigned char* p = line + x * (depth / 8);
        rgb = qRgb(p[2], p[1], p[0]);
      } else {
        const int64_t bit = x * depth;
        // The leftmost pixel sits in the highest bits of its byte. At depth 4, pixel 1 starts at
        // bit 4, so the shift is 8 - 4 - 4 = 0 and the low half is taken.
        const int index = (line[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
        // A pixel may name a colour beyond a shortened palette; it turns black.
        rgb = index < colours ? palette[index] : qRgb(0, 0, 0);
      }
      image.setPixel(static_cast<int>(x), y, rgb);
    }
  }
  return image;
}

// The window is the coordinate range the records use, the viewport the range of image pixels it is
// mapped to.
struct Mapping {
  QPointF window_org{0, 0}, window_ext{0, 0}, viewport_org{0, 0}, viewport_ext{0, 0};
};

// What a save record copies and a restore record brings back. The object table is not part of it,
// so created and deleted objects stay as they are on restore.
struct DeviceState {
  QPen pen;
  QBrush brush;
  Mapping mapping;
  QPointF position;
};

class Player {
 public:
  // Window and viewport both start at the image size, a scale of 1, until records set other
  // extents. The pen of width 0 stays one pixel wide under any scale.
  Player(QImage& image) : painter_(&image) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    state_.pen = QPen(Qt::black, 0);
    state_.brush = QBrush(Qt::white);
    state_.mapping.viewport_ext = QPointF(image.width(), image.height());
    state_.mapping.window_ext = state_.mapping.viewport_ext;
    apply();
  }

  void play(const Reader& records) {
    size_t at = kMetaHeaderBytes;
    while (at + 6 <= records.size()) {
      // The loop test has made sure of six bytes, so both values exist.
      const uint32_t words = *records.u32(at);
      const uint16_t function = *records.u16(at + 4);
      // Sizes count 16-bit words including the three of the record's own head. A smaller size is
      // malformed, and 0 would keep the loop on the same record for ever; one beyond the data ends
      // playback with what is drawn so far.
      if (function == kEof || words < 3 || words > (records.size() - at) / 2) break;
      const Reader record(std::string_view(records.sub(at).data(), words * 2));
      step(function, record);
      at += words * 2;
    }
  }

 private:
  static constexpr size_t P = 6;  // first parameter byte of a record

  // Must run after each change of pen, brush or mapping, since the painter keeps its own copies. A
  // window origin of 100 and extent of 200 on a viewport of 400 from 0 give scale 2, so x 150
  // lands at 100. A zero extent falls back to scale 1 instead of dividing by it.
  void apply() {
    const Mapping& m = state_.mapping;
    const double sx = m.window_ext.x() != 0 ? m.viewport_ext.x() / m.window_ext.x() : 1;
    const double sy = m.window_ext.y() != 0 ? m.viewport_ext.y() / m.window_ext.y() : 1;
    painter_.setTransform(QTransform(sx, 0, 0, sy, m.viewport_org.x() - m.window_org.x() * sx,
                                     m.viewport_org.y() - m.window_org.y() * sy));
    painter_.setPen(state_.pen);
    painter_.setBrush(state_.brush);
  }

  // The lowest free slot of the object table takes every created object.
  void create(std::optional<QPen> pen, std::optional<QBrush> brush) {
    // Records name objects by slot number alone, so another search order would make later select
    // records pick the wrong object.
    size_t slot = 0;
    while (slot < objects_.size() && objects_[slot].used) ++slot;
    if (slot == objects_.size()) {
      if (objects_.size() >= kMaxObjects) return;
      objects_.emplace_back();
    }
    objects_[slot] = {true, pen, brush};
  }

  QPolygonF points(const Reader& r, size_t at, int count) const {
    QPolygonF polygon;
    // Stops at the first point whose y is missing, so a short record gives fewer points and no
    // invented ones.
    for (int i = 0; i < count && r.u16(at + i * 4 + 2); ++i) polygon << QPointF(r.s(at + i * 4), r.s(at + i * 4 + 2));
    return polygon;
  }

  // The arguments keep the order of the records: height before width, y before x. With a bitmap
  // 100 high, ys 0 and src_h 30 select the rows from 70 down.
  void bitmap(const Reader& r, int src_h, int src_w, int ys, int xs, int dst_h, int dst_w, int yd, int xd,
              size_t dib_at) {
    const QImage dib = read_dib(r.sub(dib_at));
    if (dib.isNull()) return;
    // Source rows count from the bitmap's bottom line.
    painter_.drawImage(QRectF(xd, yd, dst_w, dst_h), dib, QRectF(xs, dib.height() - ys - src_h, src_w, src_h));
  }

  void step(uint16_t function, const Reader& r) {
    // Parameter words after the head; play passes no record shorter than the head, so this cannot
    // wrap. Coordinates are stored y first, which is why x is read from the higher offset.
    const size_t params = (r.size() - P) / 2;
    switch (function) {
      case kSaveDC:
        if (saved_.size() < kMaxSaveDepth) saved_.push_back(state_);
        break;
      case kRestoreDC: {
        const int n = r.s(P);
        // A negative number counts back from the newest state, a positive one from the oldest,
        // starting at 1. With three saved, -1 restores the third and keeps two, while 1 restores
        // the first and keeps none. Zero or a number out of range changes nothing.
        size_t keep = n < 0 ? (saved_.size() >= static_cast<size_t>(-n) ? saved_.size() + n : saved_.size())
                            : static_cast<size_t>(n > 0 ? n - 1 : saved_.size());
        if (keep < saved_.size()) {
          state_ = saved_[keep];
          saved_.resize(keep);
          apply();
        }
        break;
      }
      // The mode itself has no effect; scaling follows from the extents alone.
      case kSetMapMode:
        break;
      case kSetWindowOrg:
      case kSetWindowExt:
      case kSetViewportOrg:
      case kSetViewportExt: {
        if (params < 2) break;
        const QPointF p(r.s(P + 2), r.s(P));
        Mapping& m = state_.mapping;
        (function == kSetWindowOrg ? m.window_org
         : function == kSetWindowExt ? m.window_ext
         : function == kSetViewportOrg ? m.viewport_org
                                       : m.viewport_ext) = p;
        apply();
        break;
      }
      case kCreatePenIndirect: {
        // Five words cover style, two width words and the colour, so the unchecked reads below are
        // in range.
        if (params < 5) break;
        const int style = *r.u16(P);
        const QColor colour = colorref(*r.u32(P + 6));
        const Qt::PenStyle qt_style[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                         Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
        // Only the low byte selects the line style, and values above 6 fall back to solid, which
        // keeps the index inside the array.
        create(QPen(colour, r.s(P + 2), qt_style[(style & 0xFF) <= 6 ? (style & 0xFF) : 0]), std::nullopt);
        break;
      }
      case kCreateBrushIndirect: {
        if (params < 4) break;
        const int style = *r.u16(P);
        // Style 1 fills nothing; the other styles are painted as a solid colour.
        create(std::nullopt, style == 1 ? QBrush(Qt::NoBrush) : QBrush(colorref(*r.u32(P + 2))));
        break;
      }
      case kCreateFontIndirect:
      case kCreatePalette:
      case kCreatePatternBrush:
      case kDibCreatePatternBrush:
      case kCreateRegion:
        // These objects are not drawn with, but they must take a slot so that the numbers of later
        // pens and brushes still match.
        create(std::nullopt, std::nullopt);
        break;
      case kSelectObject:
      case kDeleteObject: {
        // A missing index becomes 65535, which the bounds test rejects because the table never
        // exceeds kMaxObjects.
        const size_t index = r.u16(P).value_or(0xFFFF);
        if (index >= objects_.size()) break;
        Object& o = objects_[index];
        if (function == kDeleteObject) {
          // Frees the slot for the next create. A pen or brush already selected goes on working,
          // as state_ holds its own copy.
          o = Object{};
        } else {
          if (o.pen) state_.pen = *o.pen;
          if (o.brush) state_.brush = *o.brush;
          apply();
        }
        break;
      }
      case kMoveTo:
        if (params >= 2) state_.position = QPointF(r.s(P + 2), r.s(P));
        break;
      case kLineTo:
        if (params >= 2) {
          const QPointF to(r.s(P + 2), r.s(P));
          painter_.drawLine(state_.position, to);
          state_.position = to;
        }
        break;
      case kRectangle:
      case kEllipse:
        if (params >= 4) {
          // The corners are stored as bottom, right, top, left.
          const QRectF area(QPointF(r.s(P + 6), r.s(P + 4)), QPointF(r.s(P + 2), r.s(P)));
          function == kRectangle ? painter_.drawRect(area) : painter_.drawEllipse(area);
        }
        break;
      case kPolygon:
      case kPolyline: {
        // The stated count is capped by the words present: nine parameter words hold the count and
        // at most four points.
        const int count = std::min<int>(r.u16(P).value_or(0), static_cast<int>((params - 1) / 2));
        const QPolygonF polygon = points(r, P + 2, count);
        function == kPolygon ? painter_.drawPolygon(polygon) : painter_.drawPolyline(polygon);
        break;
      }
      case kPolyPolygon: {
        const int polygons = r.u16(P).value_or(0);
        // All the counts come first, then the points of all polygons in one run. With two polygons
        // the points start at byte 6 + 2 + 4 = 12.
        size_t at = P + 2 + static_cast<size_t>(polygons) * 2;
        for (int i = 0; i < polygons && at < r.size(); ++i) {
          const int count = std::min<int>(r.u16(P + 2 + i * 2).value_or(0), static_cast<int>((r.size() - at) / 4));
          painter_.drawPolygon(points(r, at, count));
          at += static_cast<size_t>(count) * 4;
        }
        break;
      }
      case kStretchDib:
        // Eleven words precede the bitmap, hence its offset of 22; the test asks for at least one
        // word more.
        if (params > 11) {
          bitmap(r, r.s(P + 6), r.s(P + 8), r.s(P + 10), r.s(P + 12), r.s(P + 14), r.s(P + 16), r.s(P + 18),
                 r.s(P + 20), P + 22);
        }
        break;
      case kDibStretchBlt:
        // One word fewer precedes the bitmap than in kStretchDib, so each offset is two bytes
        // lower.
        if (params > 10) {
          bitmap(r, r.s(P + 4), r.s(P + 6), r.s(P + 8), r.s(P + 10), r.s(P + 12), r.s(P + 14), r.s(P + 16),
                 r.s(P + 18), P + 20);
        }
        break;
      case kDibBitBlt:
        if (params > 8) {
          // The record holds a single size, used for both source and target.
          const int h = r.s(P + 8), w = r.s(P + 10);
          bitmap(r, h, w, r.s(P + 4), r.s(P + 6), h, w, r.s(P + 12), r.s(P + 14), P + 16);
        }
        break;
      default:
        break;
    }
  }

  // A used slot with neither pen nor brush holds an object of another kind; selecting it leaves
  // the state alone.
  struct Object {
    bool used = false;
    std::optional<QPen> pen;
    std::optional<QBrush> brush;
  };

  QPainter painter_;
  DeviceState state_;
  std::vector<DeviceState> saved_;
  std::vector<Object> objects_;
};

// Low byte first, the order in which Reader::u16 reads.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

}  // namespace

// XOR over the first ten words, 20 bytes; words missing from a shorter header count as 0.
uint16_t ComputeAldusChecksum(std::string_view header) {
  const Reader r(header);
  uint16_t sum = 0;
  for (size_t i = 0; i < 10; ++i) sum ^= r.u16(i * 2).value_or(0);
  return sum;
}

std::string placeable_header(int16_t width, int16_t height) {
  std::string h;
  put16(h, kPlaceableKey & 0xFFFF);
  put16(h, kPlaceableKey >> 16);
  put16(h, 0);  // handle
  put16(h, 0);  // left
  put16(h, 0);  // top
  put16(h, static_cast<uint16_t>(width));
  put16(h, static_cast<uint16_t>(height));
  put16(h, kUnitsPerInch);
  put16(h, 0);  // reserved
  put16(h, 0);
  // Must come last: the ten words written so far are exactly those the checksum covers, and it
  // becomes the eleventh.
  put16(h, ComputeAldusChecksum(h));
  return h;
}

QImage play(std::string_view placeable) {
  const Reader header(placeable);
  if (header.u32(0).value_or(0) != kPlaceableKey || placeable.size() < kPlaceableHeaderBytes + kMetaHeaderBytes) {
    return QImage();
  }
  // Right minus left and bottom minus top; one unit of the header's bounds becomes one pixel.
  const int width = header.s(10) - header.s(6);
  const int height = header.s(12) - header.s(8);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The block ends the player, and with it the painter, before the image is returned.
    Player player(image);
    player.play(Reader(placeable.substr(kPlaceableHeaderBytes)));
  }
  return image;
}

}  // namespace wmf
