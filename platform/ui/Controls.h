// Basic window-layer types the forms are written against: colours, modal
// results, cursors and close actions, with the numeric values the forms'
// code compares against.
#pragma once

#include <cstdint>

#include <QColor>

class QWidget;

// A colour as the forms store it: 0x00BBGGRR.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clTeal = 0x808000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHourGlass = -11;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

namespace ui {

// The program colour every form paints itself and its panels in.
constexpr TColor program_colour = 16443876;
// The face the forms name for panels, labels and edits.
inline constexpr const char* program_font = "Arial";

QColor to_qcolor(TColor colour);
TColor from_qcolor(const QColor& colour);

// Background colour of a widget, filled by the widget itself.
void set_colour(QWidget& widget, TColor colour);

}  // namespace ui
