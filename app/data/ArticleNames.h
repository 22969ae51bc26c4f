#pragma once
// Single articles and the names they are shown by: the variant numbers in
// an article key ("master*vvvv*wwww"), the text of the two variants under
// the master's level names, and the realised surcharge of a stock record.

#include <string>
#include <string_view>

namespace data {

// A variant so named stands for no real variant at its level.
inline constexpr std::string_view no_variant_name = "ohne Namen";
// Days a new single article takes to be delivered until its suppliers say.
inline constexpr int new_article_delivery_days = 3;

// The text before the first "*" of an article key.
std::string article_master(std::string_view artikelnummer);
// The four characters after the first "*" and the four starting six after
// it, as integers; false when either is no integer.
bool variant_numbers(std::string_view artikelnummer, int& first, int& second);

// What names a single article: the master's level names and separator as
// stored, and the names of its two variants.
struct variant_names {
  std::string level1;
  std::string level2;
  std::string separator;
  std::string name1;
  std::string name2;
};
// "Farbe rot,Größe XL" for levels Farbe and Größe, separator ",", variants
// rot and XL; a level or variant named no_variant_name drops out; trimmed.
std::string variant_text(const variant_names& names);
// The short description, a blank and the variant text inside the opening
// and closing texts; the short description alone without a variant text.
std::string article_display_name(const std::string& kurzbezeichnung, const std::string& text,
                                 const std::string& opening, const std::string& closing);

// The surcharge of the mean sales over the mean purchase price in whole
// percent (halves to even); 9999 when the purchase price is at most 0.01
// or the result is no small integer.
int realised_surcharge(double ekmittel, double vkmittel);

}  // namespace data
