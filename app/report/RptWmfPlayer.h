#pragma once
// A small player of Windows metafiles (the 16-bit format rich-text editors
// embed), drawing onto a QImage. It knows mapping, save/restore, pens,
// brushes, lines, polygons, rectangles, ellipses and uncompressed bitmaps;
// other records are skipped by their length. Every length and count read
// from the data is bounded by the data: damaged input gives a partial or
// empty picture, never a read outside it.

#include <QImage>
#include <cstdint>
#include <string_view>

namespace wmf {

// Layout of the placeable header that comes in front of a metafile.
inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr int kPlaceableHeaderBytes = 22;
inline constexpr int kUnitsPerInch = 96;
// Pictures larger than this (pixels per side) are not drawn.
inline constexpr int kMaxSide = 4096;

// Record functions.
enum Function : uint16_t {
  kEof = 0x0000,
  kSaveDC = 0x001E,
  kSetMapMode = 0x0103,
  kRestoreDC = 0x0127,
  kSelectObject = 0x012D,
  kDeleteObject = 0x01F0,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kPolyPolygon = 0x0538,
  kCreatePalette = 0x00F7,
  kCreatePatternBrush = 0x01F9,
  kDibCreatePatternBrush = 0x0142,
  kCreateRegion = 0x06FF,
  kDibBitBlt = 0x0940,
  kDibStretchBlt = 0x0B41,
  kStretchDib = 0x0F43,
};

// The exclusive or of the first ten 16-bit words of a placeable header.
uint16_t ComputeAldusChecksum(std::string_view header);

// A placeable header for a picture of width x height units (96 per inch).
std::string placeable_header(int16_t width, int16_t height);

// Plays a placeable metafile (header and records) onto an image of the
// header's size, white at the start. A null image when the data hold no
// playable metafile.
QImage play(std::string_view placeable);

}  // namespace wmf
