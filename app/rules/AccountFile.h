#pragma once
// The account file the bookkeeping program imports: one line of 21 fields
// per party, Windows-1252, ended by CR LF, fields joined by ";" without
// quoting and without a closing ";". The bulk export packs the files into
// one archive in a subfolder of the company's folder.

#include <string>
#include <vector>

namespace rules::account_file {

inline constexpr const char* extension = ".kto";
inline constexpr const char* mask = "*.kto";
inline constexpr const char* separator = ";";
inline constexpr const char* line_end = "\r\n";
inline constexpr const char* bulk_folder = "kktmp";
inline constexpr const char* archive_name = "kto.zip";
inline constexpr int field_count = 21;

// Field 19.
inline constexpr const char* customer = "KUNDE";
inline constexpr const char* supplier = "LIEFERANT";
// Field 17: standard dunning or another.
inline constexpr const char* standard_dunning = "K";
inline constexpr const char* other_dunning = "F";

// "<nr>.kto".
std::string file_name(int nr);
// The field as the import can take it: a ";" would start the next field
// and a line break the next record, so ";" becomes "," and each line break
// (CR LF, CR or LF) a blank.
std::string clean_value(const std::string& value);
// The fields cleaned and joined, converted to Windows-1252, with CR LF.
std::string line(const std::vector<std::string>& fields);
// Field 18 from KK.Konditionen: modulo 8, 0 "K", 1 "V", 2 "L"; other
// remainders have no letter and give an empty field.
std::string terms_flag(int konditionen);
// Field 21 from the main address's country status (empty: no main
// address row) and whether the party has a VAT id: 0 domestic, 1 EU
// without VAT id, 2 EU with one, 3 abroad.
std::string country_status(const std::string& status, bool has_address, bool has_vat_id);

}  // namespace rules::account_file
