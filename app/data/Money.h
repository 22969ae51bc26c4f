#pragma once
// A position's line total as every document prints it: the unit price as
// shown (to the unit-price decimals) times the quantity, in whole cents of
// the document's currency, kept in the base unit so that it shows again as
// exactly those cents.

#include "platform/rtl/DateTime.h"

namespace data {

// With the currency's factor and the unit-price decimals given.
double line_total(double epreis, double anzahl, double factor, int price_decimals);

}  // namespace data

// With the currency valid on d and the company's unit-price decimals.
double line_amount_at(double epreis, double anzahl, TDateTime d);
