#pragma once
// IBANs and creditor identifiers as users type them, shared by the tests of
// every place that takes them in (the bank-data checks, the party form and
// import, the settings, the payment-file writers), so that each place is
// held to the same verdicts.

#include <string>
#include <vector>

namespace data::testing {

struct bank_id_sample {
  const char* what;
  std::string entered;
  std::string stored;  // the normalised form; empty when it must be refused
};

inline const std::vector<bank_id_sample>& iban_samples() {
  static const std::vector<bank_id_sample> samples = {
      {"DE", "DE02120300000000202051", "DE02120300000000202051"},
      {"AT", "AT611904300234573201", "AT611904300234573201"},
      {"CH", "CH9300762011623852957", "CH9300762011623852957"},
      {"FR", "FR1420041010050500013M02606", "FR1420041010050500013M02606"},
      {"NL", "NL91ABNA0417164300", "NL91ABNA0417164300"},
      {"GB", "GB29NWBK60161331926819", "GB29NWBK60161331926819"},
      {"IT", "IT60X0542811101000000123456", "IT60X0542811101000000123456"},
      {"blanks in groups", "DE89 3704 0044 0532 0130 00", "DE89370400440532013000"},
      {"lower case", "de02120300000000202051", "DE02120300000000202051"},
      {"lower-case BBAN", "GB29nwbk60161331926819", "GB29NWBK60161331926819"},
      {"tab", "DE02\t120300000000202051", "DE02120300000000202051"},
      {"no-break space", "DE02\u00a0120300000000202051", "DE02120300000000202051"},
      {"check digits 98, the highest", "DE98120300000001000088", "DE98120300000001000088"},
      {"wrong check digit", "DE03120300000000202051", ""},
      // Aliases that pass mod 97 but lie outside 02 to 98.
      {"check digits 99 for 02", "DE99120300000000202051", ""},
      {"check digits 00 for 97", "DE00120300000001000009", ""},
      {"check digits 01 for 98", "DE01120300000001000088", ""},
      {"digits swapped", "DE02120300000000202015", ""},
      {"one digit short", "DE0212030000000020205", ""},
      {"one digit long", "DE021203000000002020510", ""},
      {"AT of German length", "AT61190430023457320100", ""},
      {"unknown country", "XX02120300000000202051", ""},
      {"hyphen", "DE02-1203-0000-0000-2020-51", ""},
  };
  return samples;
}

inline const std::vector<bank_id_sample>& creditor_id_samples() {
  static const std::vector<bank_id_sample> samples = {
      {"DE test id", "DE98ZZZ09999999999", "DE98ZZZ09999999999"},
      {"lower case, blanks", "de98 zzz 0999 9999 999", "DE98ZZZ09999999999"},
      {"other business code", "DE98ABC09999999999", "DE98ABC09999999999"},
      {"wrong check digit", "DE99ZZZ09999999999", ""},
      {"check digits 01 for 98", "DE01ZZZ09999999999", ""},
      {"German id too short", "DE98ZZZ0999999999", ""},
      {"punctuation", "DE98ZZZ-0999999999", ""},
  };
  return samples;
}

}  // namespace data::testing
