/*
 * Takes article keys apart, builds the display text of variants and computes a surcharge. The
 * functions keep no state: a caller can split a key, look up the names itself, pass them to
 * variant_text and hand the result to article_display_name.
 */
#include "app/data/ArticleNames.h"

#include <cmath>
#include <cstdint>

#include "app/data/FieldConversions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace data {

namespace {

constexpr double least_purchase_price = 0.01;

}  // namespace

std::string article_master(std::string_view artikelnummer) {
  // Without a star, find yields npos and the whole key is returned.
  return std::string(artikelnummer.substr(0, artikelnummer.find('*')));
}

bool variant_numbers(std::string_view artikelnummer, int& first, int& second) {
  const size_t star = artikelnummer.find('*');
  const std::string_view rest = star == std::string_view::npos ? std::string_view() : artikelnummer.substr(star + 1);
  // For "47*0001*0002", rest is "0001*0002": positions 1 to 4 give 1, position 5 is skipped, 6 to
  // 9 give 2. On false, first may already be overwritten.
  return TryStrToInt(Copy(rest, 1, 4), first) && TryStrToInt(Copy(rest, 6, 4), second);
}

std::string variant_text(const variant_names& names) {
  std::string label1 = names.level1 == no_variant_name ? std::string() : names.level1;
  std::string label2 = names.level2 == no_variant_name ? std::string() : names.level2;
  std::string separator = names.separator;
  // " -" becomes " - ", while "," stays as it is.
  if (separator.empty() || (separator.size() == 2 && separator.front() == ' ')) separator += " ";
  std::string name1 = names.name1;
  std::string name2 = names.name2;
  // One unnamed variant also removes the separator, which would otherwise dangle beside the
  // remaining name.
  for (auto [name, label] : {std::pair{&name1, &label1}, std::pair{&name2, &label2}})
    if (*name == no_variant_name) {
      name->clear();
      label->clear();
      separator.clear();
    }
  std::string text;
  // Tests the stored level names, not the labels: a level called no_variant_name loses its label
  // but still shows its variant's name.
  if (!names.level1.empty() && !names.level2.empty())
    text = label1 + " " + name1 + separator + label2 + " " + name2;
  else if (!names.level1.empty())
    text = label1 + " " + name1;
  else if (!names.level2.empty())
    text = label2 + " " + name2;
  return Trim(text);
}

std::string article_display_name(const std::string& kurzbezeichnung, const std::string& text,
                                 const std::string& opening, const std::string& closing) {
  return text.empty() ? kurzbezeichnung : kurzbezeichnung + " " + opening + text + closing;
}

int realised_surcharge(double ekmittel, double vkmittel) {
  // Negated so that NaN is caught too.
  if (!(ekmittel > least_purchase_price)) return undefined_surcharge;
  const double percent = vkmittel / ekmittel * 100 - 100;
  // The range is checked before the cast, which is undefined for values an int cannot hold. Prices
  // 8 and 9 give 12.5, rounded to 12.
  if (!std::isfinite(percent) || percent < INT16_MIN || percent > INT16_MAX) return undefined_surcharge;
  return static_cast<int>(Round(percent));
}

}  // namespace data
