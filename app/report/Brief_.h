#pragma once
// The company's letterhead on a document's first page and the page footer
// with the footer text and the bank lines, drawn from the company settings
// of the open company (C1) and its language texts. Positions are
// centimetres from the margins of the document being printed.

#include "platform/rtl/DateTime.h"

class TReportWorks;

// mode: 1 pre-printed paper (the date only), 2 letterhead picture with the
// parts its option bits ask for, 3 generated letterhead; only the low byte
// counts. datum below 1 stands for today. datex 0 right-aligns the date to
// 18 cm; datey is at least 7.6.
void formbrief(TReportWorks& rw, int mode, TDateTime datum, float datex, float datey, float fussy,
               bool mitfuss, int sprache, bool mitbank, bool mitsteuer);

// The footer text at fussy and, with mitbank, the company's bank lines.
void fussnote(TReportWorks& rw, int mode, int sprache, float fussy, bool mitbank, TDateTime datum);
