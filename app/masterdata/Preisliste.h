#pragma once
// The price list as a letter: letterhead, an opening text, one block per
// chosen master article (picture, description, delivery unit) with a line
// per single article flagged for the list (net and gross price), and a
// closing text, continued on numbered pages. Positions are centimetres
// from the margins.

#include <functional>
#include <string>

#include "platform/rtl/DateTime.h"

class TReportWorks;

namespace masterdata {

struct preisliste {
  int formular = 3;           // letterhead kind 1 paper, 2 picture, 3 generated
  TDateTime stand = 0;        // prices, rates and the texts' date
  TDateTime gueltig_bis = 0;
  std::string stand_text;     // as the form shows it, for the continuation line
  std::string eroeffnung;     // opening and closing text, variables filled in
  std::string schluss;
  bool bilder = true;
  bool beschreibungen = true;
  // The master articles printed; the rest are skipped.
  std::function<bool(const std::string& artikelnummer, const std::string& name)> gewaehlt;
};

// The text shown in the article list for a master article.
std::string preislisten_eintrag(const std::string& artikelnummer, const std::string& name);

// The price printed: net, or gross at the rate valid on stand of the tax
// code the rules give a domestic business customer for the article's key
// under the company's tax status.
double preislisten_preis(bool brutto, double netto, int steuerschluessel, TDateTime stand);

// Prints the whole list on rw (destination and file already set) from the
// window data module's articles, in their order; the shown article is kept.
void drucke_preisliste(TReportWorks& rw, const preisliste& liste);

}  // namespace masterdata
