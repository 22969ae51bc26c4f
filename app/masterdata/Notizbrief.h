#pragma once
// The letter printed from a correspondence note: the company letterhead,
// the party's address, the subject and the note's text, continued on as
// many pages as it needs, and the stamp when asked for. Positions are
// centimetres from the margins.

#include <string>

#include "platform/rtl/DateTime.h"

class TReportWorks;

namespace masterdata {

// Line steps of the spacing choices "1", "1½" and "2".
inline constexpr double line_steps[] = {0.4, 0.6, 0.8};

struct notiz_brief {
  int kunde = 0;          // the note's party
  std::string betreff;    // title and bold head line
  TDateTime datum = 0;    // the letter's date; settings are read for it
  std::string text;       // the note with its variables filled in
  int formular = 3;       // letterhead kind 1 paper, 2 picture, 3 generated
  double zeilenabstand = line_steps[1];
  bool stempel = false;   // stamp and signature
  bool bankverbindung = true;
  bool steuernummern = false;
  // The document's title; empty: the subject.
  std::string titel;
  // Where the text begins, how far below its last line the stamp goes, and
  // how far below the text's bottom the stamp may still end.
  double text_oben = 10.2;
  double stempel_abstand = 0;
  double stempel_spielraum = 2.4;
};

// The letter text of party nr with the sender block and the variables
// filled in: every DATUM (the letter's date), the first ANREDE, every
// EIGENERNAME (on the letter's date) and, with an attachment, every ANHANG
// (its file name); values are escaped in an HTML text.
std::string brief_fillin(int nr, const std::string& text, TDateTime datum, const std::string& anhang);

// Prints the whole document on rw (destination and file already set).
void drucke_notizbrief(TReportWorks& rw, const notiz_brief& brief);

}  // namespace masterdata
