/*
 * Reads an operation's positions for printing and frames the drawing that the caller supplies. The
 * positions come from a query of their own, whereas vorgangsnummer depends on the row B1->EK
 * currently stands on.
 */
#include "app/purchasing/Belegdruck.h"

#include <algorithm>
#include <utility>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/report/DocumentOutput.h"
#include "app/report/DocumentText.h"
#include "engine/access/VDRQuery.h"
#include "platform/os/ShellOpen.h"
#include "platform/rtl/Format.h"

namespace purchasing {

namespace {

constexpr int kArtVorgang = 80;
constexpr int kPdfAutolaunch = 96;

}  // namespace

std::vector<ek_position> ek_positionen(int vg) {
  std::vector<ek_position> out;
  const auto query = data::company_query("Select * FROM ekpos WHERE (nr=" + IntToStr(vg) + ") ORDER BY uposnr");
  for (query->Open(); !query->Eof(); query->Next()) {
    ek_position p;
    p.index = query->FieldByName("Index").AsInteger();
    p.uposnr = query->FieldByName("UPosNr").AsInteger();
    p.upos = query->FieldByName("UPos").AsString();
    p.artikel = query->FieldByName("Artikel").AsString();
    p.bestell = query->FieldByName("Bestell").AsString();
    p.einheit = query->FieldByName("Einheit").AsString();
    p.bezeichnung = query->FieldByName("Bezeichnung").AsString();
    p.anzahl = query->FieldByName("Anzahl").AsFloat();
    p.epreis = query->FieldByName("EPreis").AsFloat();
    out.push_back(std::move(p));
  }
  return out;
}

// The stored number stays without offset; with an offset of 1000, number 12 prints as 1012.
std::string vorgangsnummer() { return IntToStr(B1->EK.FieldByName("Nr").AsInteger() + C1->getOffset(kArtVorgang)); }

void ek_anschrift(TReportWorks& rw, TVDRTable& ek) {
  report::print_address(rw, ek, {"LName1", "LName2", "LStrasse", "LPlzOrt"});
}

int beleg_zeichnen(TReportWorks& rw, const std::string& pdf, QPushButton& drucken, QSpinBox& seite,
                   const std::function<void()>& draw) {
  drucken.setEnabled(false);
  // The report must not open its output itself, since it draws into the file name write_pdf hands
  // over; opening follows below, once the PDF is written.
  rw.PDFautolaunch = false;
  if (rw.Destination == dFile) {
    const bool written = report::write_pdf(pdf, [&](const std::string& file) {
      rw.SetFilename(file);
      draw();
    });
    // Puts the final name back, so that rw no longer refers to the name used while drawing.
    rw.SetFilename(pdf);
    if (written && C1->geteinstellungstr(kPdfAutolaunch, 0, Date()) == "TRUE") os::shell_open(pdf);
  } else {
    draw();
  }
  const int pages = rw.PageTotal();
  // At least 1, so that the spinner keeps a usable range when no page was drawn.
  seite.setMaximum(std::max(1, pages));
  drucken.setEnabled(true);
  return pages;
}

}  // namespace purchasing
