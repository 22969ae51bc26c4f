#pragma once
// The amount a payment file carries: whole cents of the file's currency,
// the same in every file, so that a payment goes to the bank as it was
// shown and printed.

#include <cmath>
#include <cstdint>

#include "platform/rtl/Rounding.h"

namespace payments {

// The base amount converted by faktor and rounded on its decimal value,
// half away from zero (0,005 is 1 cent), by the money rule.
inline int64_t ganze_cent(double betrag, double faktor) {
  return std::llround(rtl::round_money(betrag * faktor) * 100);
}

}  // namespace payments
