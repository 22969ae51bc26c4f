// Barcodes, texts, tracking entries, server URLs, files and folders, and
// the bodies of outgoing mails.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace {

// Files are copied in blocks of 1 MiB, so memory use does not grow with the file.
constexpr size_t copy_block = 1048576;
// The maker's product page; no address is known for it, so mails carry no
// link to it.
constexpr char maker_page[] = "";

// GS1: weights 3 and 1 alternating from the digit before the check digit.
char gs1_check_digit(std::string_view digits) {
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    const int weight = (digits.size() - i) % 2 == 1 ? 3 : 1;
    sum += (digits[i] - '0') * weight;
  }
  // The outer "% 10" turns 10 into 0: "1234567" sums to 3+2+9+4+15+6+21 = 60, and 10 - 0 would
  // otherwise not be a single digit.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Only href is escaped here; text goes in as it is, so the caller must pass it already escaped.
std::string html_link(const std::string& href, const std::string& text) {
  return "<a href=\"" + filterhtmlcontent(href) + "\">" + text + "</a>";
}

// The address starting at `start`: up to the first blank or "<", without
// one trailing character that is no letter or digit.
std::string address_at(const std::string& body, size_t start) {
  size_t end = body.find_first_of(" <\r\n", start);
  if (end == std::string::npos) end = body.size();
  std::string address = body.substr(start, end - start);
  // The cast keeps isalnum defined for bytes from 128 up, which a plain char may hold as negative
  // values.
  if (!address.empty() && !std::isalnum(static_cast<unsigned char>(address.back()))) address.pop_back();
  return address;
}

}  // namespace

bool isEAN(std::string_view s) {
  // Length and digits are checked first because gs1_check_digit takes every character for a digit.
  if ((s.size() != 13 && s.size() != 8) || nurziffern(s) != s) return false;
  return gs1_check_digit(s.substr(0, s.size() - 1)) == s.back();
}

std::string bcvoll(int kind, std::string_view s) {
  if (kind > 1) return std::string(s);
  if (Trim(s).empty()) return std::string();
  const size_t length = kind == 1 ? 12 : 7;
  std::string digits = nurziffern(s);
  // Short entries are filled with "0" on the right and longer ones cut, so a check digit already
  // entered is dropped and computed anew. With kind 0, "123456" becomes "1234560" and then
  // "12345601".
  digits.resize(length, '0');
  return digits + gs1_check_digit(digits);
}

// Characters are replaced one for one, so the length stays the same and no slash can split the
// name into folders.
std::string entferneUngueltigeZeichen(std::string_view s) {
  std::string name(s);
  for (char& c : name) {
    if (c == '*' || c == '/' || c == '\\' || c == '|') c = '-';
    if (c == ':') c = ' ';
  }
  return name;
}

std::string extractland(std::string_view s) {
  // Without a digit find_first_of gives npos, and the minimum then takes the whole text. "D-79098
  // ..." leaves "D-", which ends as "D"; a text that starts with a digit gives an empty result.
  std::string prefix(s.substr(0, std::min(s.size(), s.find_first_of("0123456789"))));
  for (char& c : prefix)
    if (c == '-') c = ' ';
  return Trim(prefix);
}

bool strToStringlist(std::string_view s, TStrings& list) {
  std::string line;
  // Skipping empty lines also keeps the "\r\n" pair from counting as two breaks. Entries already
  // in the list stay.
  auto add = [&] {
    if (line.empty()) return;
    list.Add(line);
    list.Add("");
    line.clear();
  };
  for (char c : s) {
    if (c == '\r' || c == '\n')
      add();
    else
      line += c;
  }
  // The last line is a line like the others, with or without a break.
  add();
  return LowerCase(s).find("<html") != std::string::npos;
}

// Each pass takes the word after the first blank, reads it as number(quantity) and cuts rest
// behind it: " 12(3) 15(2)" gives 12 with 3, then 15 with 2. Whatever stands before the first
// blank is skipped. Parts that do not convert become 0, and slots beyond the returned count stay
// zero.
int makeartausgang(std::string_view s, Tartausgang& items) {
  items = Tartausgang{};
  if (s.empty() || s.find('(') == std::string_view::npos) return 0;
  std::string rest(s);
  int count = 0;
  // The shortest full entry, such as "1(2)", has four characters, so a shorter rest ends the
  // reading.
  while (rest.size() > 3 && count < max_artausgang) {
    std::string entry = rest.substr(rest.find(' ') == std::string::npos ? 0 : rest.find(' ') + 1);
    if (const size_t blank = entry.find(' '); blank != std::string::npos) entry.resize(blank);
    const size_t open = entry.find('('), close = entry.find(')');
    items[count].nr = StrToIntDef(entry.substr(0, open), 0);
    if (open != std::string::npos)
      items[count].anzahl = StrToFloatDef(entry.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1), 0);
    ++count;
    const size_t at = rest.find(entry);
    // An empty entry would leave rest unchanged, and the loop would go on filling slots from the
    // same place.
    if (entry.empty() || at == std::string::npos) break;
    rest = rest.substr(at + entry.size());
  }
  return count;
}

std::string hexstr(unsigned char b) { return IntToHex(b, 2); }

std::string kodiere(std::string_view s) {
  std::string encoded;
  // The conversion comes first so that "ü" is the single byte 252 and gets one escape, not two.
  // The loop variable is unsigned because the comparison with 128 would fail for negative chars.
  for (unsigned char c : rtl::utf8_to_cp1252(s))
    encoded += c == '%' || c >= 128 ? "%" + hexstr(c) : std::string(1, static_cast<char>(c));
  return encoded;
}

// At most one backslash is removed, and a forward slash at the end stays.
std::string withoutlastslash(std::string_view s) {
  return std::string(!s.empty() && s.back() == '\\' ? s.substr(0, s.size() - 1) : s);
}

bool kopieredatei(const std::string& quelle, const std::string& ziel) {
  std::ifstream in(quelle, std::ios::binary);
  // The source is opened before the target is truncated, so a missing source leaves an existing
  // target untouched. It raises an exception, while a target that cannot be opened only gives
  // false.
  if (!in) throw EFOpenError(Format("Datei %s kann nicht geöffnet werden", {quelle}));
  std::ofstream out(ziel, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::vector<char> block(copy_block);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and ends the loop; gcount makes sure that only the
    // bytes really read are written.
    out.write(block.data(), in.gcount());
  }
  return static_cast<bool>(out);
}

int64_t dateisize(const std::string& name) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(name, error);
  if (error) throw EFOpenError(Format("Datei %s kann nicht geöffnet werden", {name}));
  return static_cast<int64_t>(size);
}

bool ERASEDATEI(const std::string& name) {
  std::error_code error;
  // A name that does not exist gives false as well, since remove reports whether it deleted
  // something.
  return std::filesystem::remove(name, error) && !error;
}

// Tries to create a folder inside instead of reading attributes, so access rights count too. True
// means that this failed, which is also the case when ordner itself does not exist.
bool testreadonly(const std::string& ordner) {
  const std::filesystem::path probe = std::filesystem::path(ordner) / "testfff";
  std::error_code error;
  if (!std::filesystem::create_directory(probe, error) || error) return true;
  std::filesystem::remove(probe, error);
  return false;
}

bool makevz(const std::string& pfad) {
  if (pfad.size() < 3) return false;
  std::error_code error;
  std::filesystem::create_directories(pfad, error);
  // This call overwrites error, so the result tells whether the change of folder worked. The
  // current folder belongs to the whole process, so relative paths used afterwards start from
  // here.
  std::filesystem::current_path(std::filesystem::path(pfad), error);
  return !error;
}

std::string filterhtmlcontent(std::string_view s) {
  // "&" must stay first: if it came after "<", the finished "&lt;" would turn into "&amp;lt;".
  static constexpr std::pair<std::string_view, std::string_view> entities[] = {
      {"&", "&amp;"},     {"<", "&lt;"},      {">", "&gt;"},      {"\"", "&quot;"},
      {"Ä", "&Auml;"},    {"ä", "&auml;"},    {"Ö", "&Ouml;"},    {"ö", "&ouml;"},
      {"Ü", "&Uuml;"},    {"ü", "&uuml;"},    {"ß", "&szlig;"},   {"€", "&euro;"}};
  std::string text(s);
  for (const auto& [from, to] : entities) text = StringReplace(text, from, to, rfReplaceAll);
  return text;
}

// The website is a link only as an http or https address; "www." gets
// "http://" in front.
namespace {
std::string website_link(const std::string& website) {
  const std::string upper = UpperCase(website);
  std::string href = website;
  if (upper.rfind("WWW.", 0) == 0) href = "http://" + website;
  const std::string upper_href = UpperCase(href);
  if (upper_href.rfind("HTTP://", 0) != 0 && upper_href.rfind("HTTPS://", 0) != 0) return filterhtmlcontent(website);
  return html_link(href, filterhtmlcontent(website));
}
}  // namespace

std::string fillinabsender(const std::string& text) {
  const std::string name1 = C1->geteinstellungstr(1, 0, 0), name2 = C1->geteinstellungstr(2, 0, 0);
  const std::string street = C1->geteinstellungstr(3, 0, 0), plz = C1->geteinstellungstr(4, 0, 0);
  const std::string town = C1->geteinstellungstr(5, 0, 0), phone = C1->geteinstellungstr(7, 0, 0);
  const std::string website = C1->geteinstellungstr(109, 0, 0);
  const std::string name = name2.empty() ? name1 : name1 + " " + name2;
  std::string block;
  // The block follows the format of the text around it. In HTML the settings are escaped here,
  // because the block goes straight into the finished markup.
  if (upstr(text).find("<HTML>") == std::string::npos) {
    block = name + "\r\n" + street + "\r\n" + plz + " " + town + "\r\n" + phone + "\r\n";
    if (!website.empty()) block += "\r\n" + website;
  } else {
    block = "<strong>" + filterhtmlcontent(name) + "</strong><br><br>" + filterhtmlcontent(street) + "<br>" +
            filterhtmlcontent(plz) + " " + filterhtmlcontent(town) + "<br><br><strong>" + filterhtmlcontent(phone) +
            "</strong>";
    if (!website.empty()) block += "<br><br>" + website_link(website);
  }
  std::string result = text;
  // The search is case-sensitive, and 8 is the length of the placeholder; a text without it comes
  // back unchanged.
  if (const size_t at = result.find("ABSENDER"); at != std::string::npos) result.replace(at, 8, block);
  return result;
}

std::string makehtml(const std::string& text) {
  // Escaping has to come before any tag is added, or the tags themselves would be escaped. From
  // here on "\r" alone marks a line break: "A\r\n\r\nB" becomes "A\r\rB", then "A\rB", and finally
  // two paragraphs.
  std::string body = StringReplace(filterhtmlcontent(text), "\r\n", "\r", rfReplaceAll);
  std::erase(body, '\n');
  body = StringReplace(body, "\r\r", "\r", rfReplaceAll);
  body.erase(0, body.find_first_not_of('\r') == std::string::npos ? body.size() : body.find_first_not_of('\r'));
  if (body.empty()) return text;
  std::string paragraphs;
  size_t start = 0;
  for (size_t end = body.find('\r'); end != std::string::npos; end = body.find('\r', start)) {
    // One replacement pass can leave double breaks after longer runs; the check keeps them from
    // becoming empty paragraphs.
    if (end > start) paragraphs += "<p>" + body.substr(start, end - start) + "</p>\r\n";
    start = end + 1;
  }
  paragraphs += "<p>" + body.substr(start) + "</p>\r\n";
  const std::string upper = UpperCase(paragraphs);
  if (const size_t http = upper.find("HTTP://"); http != std::string::npos) {
    const std::string address = address_at(paragraphs, http);
    paragraphs.replace(paragraphs.find(address), address.size(), html_link(address, address));
  } else if (const size_t www = upper.find("WWW."); www != std::string::npos) {
    const std::string address = address_at(paragraphs, www);
    const std::string link = html_link("http://" + address, address);
    // The search goes on behind the inserted link, because the link contains the address itself
    // and would otherwise be replaced again without end.
    for (size_t at = paragraphs.find(address); at != std::string::npos; at = paragraphs.find(address, at + link.size()))
      paragraphs.replace(at, address.size(), link);
  }
  const std::string maker = *maker_page ? ", \r\n" + html_link(maker_page, maker_page) + ", erstellt.</p>"
                                        : ", erstellt.</p>";
  return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
         "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
         "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
         "</head>\r\n<body>\r\n<font face=\"Arial\">\r\n" +
         paragraphs + "<br><br><p>Diese EMail wurde mit dem Programm <i><b>ZR45</b></i> von Anselm Arnvold" + maker +
         "\r\n</font>\r\n</body>\r\n</html>";
}

bool nureinekopie(const std::string& printer_name) {
  // The words must be in upper case, as the name is upper-cased before the search. They may stand
  // anywhere in it, so "Microsoft Print to PDF" matches through "PDF".
  static constexpr const char* virtual_printers[] = {"PDF",      "ADOBE",   "DISTILLER",     "SNAGIT", "ACROBAT",
                                                     "DOCUCOM",  "MICROSOFT XPS", "SCANSOFT", "FAX"};
  const std::string upper = UpperCase(printer_name);
  for (const char* word : virtual_printers)
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

std::string fehlende_zeichen(std::string_view text) {
  const std::string fehlend = rtl::lacking_characters(text, rtl::code_page::windows_1252);
  std::string liste;
  size_t pos = 0;
  for (size_t n = 0; pos < fehlend.size(); ++n) {
    // Reached only while another character is waiting, so exactly 20 characters are listed without
    // the "…".
    if (n == gezeigte_zeichen) return liste + " …";
    const size_t start = pos;
    // Moves pos past one whole UTF-8 character, so that a character of several bytes is not cut
    // apart.
    rtl::utf8_next(fehlend, pos);
    liste += " " + fehlend.substr(start, pos - start);
  }
  return liste;
}
