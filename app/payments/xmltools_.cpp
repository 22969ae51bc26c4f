/*
 * Builds XML by placing text in front of closing tags, in a general and a SEPA variant that differ
 * in how content is filtered and how empty elements are written. The free inserters search the
 * finished text for the parent on each call, while xml_aufbau remembers which elements are still
 * open and mostly just appends. Both go through the same element helpers, so they write an element
 * the same way. Tags and attributes are taken as given; only content passes through a filter.
 */
#include "app/payments/xmltools_.h"

#include <array>

namespace payments {
namespace {

// Keeps a tag without attributes free of a trailing blank.
std::string_view separator(std::string_view attributes) { return attributes.empty() ? "" : " "; }

bool selbstschliessend(std::string_view tag) { return !tag.empty() && tag.back() == '/'; }

// The line break stands before the element and none follows it, so a parent's closing tag comes
// directly after its last child.
std::string element(xml_aufbau::art a, std::string_view tag, std::string_view attributes,
                    std::string_view content) {
  std::string e = "\r\n<";
  e.append(tag).append(separator(attributes)).append(attributes).append(">");
  e += a == xml_aufbau::art::xml ? filtercontent(content) : filtersepacontent(content);
  e.append("</").append(tag).append(">");
  return e;
}

// Expects a tag ending in a slash, which the callers check first. The SEPA form writes the tag as
// it is and leaves the attributes out. The XML form moves the slash behind them, so "b/" with
// x="1" becomes <b x="1"/>.
std::string leeres_element(xml_aufbau::art a, std::string_view tag, std::string_view attributes) {
  std::string e = "\r\n<";
  if (a == xml_aufbau::art::sepa) return e.append(tag).append(">");
  tag.remove_suffix(1);
  return e.append(tag).append(separator(attributes)).append(attributes).append("/>");
}

std::string schlusstag(std::string_view name) { return "</" + std::string(name) + ">"; }

[[noreturn]] void fehlender_parent(std::string_view parent) {
  throw EXmlParent("XML: kein Element " + std::string(parent) + " im Dokument");
}

std::string& einfuegen(xml_aufbau::art a, std::string& doc, std::string_view parent,
                       std::string_view tag, std::string_view attributes, std::string_view content) {
  if (parent == kNeu) return doc += element(a, tag, attributes, content);
  // Searching from the end finds the last element of that name, and inserting before its closing
  // tag puts the new one after the children already there: b with content 1 put into <a></a> gives
  // <a>, a line break, then <b>1</b></a>. A missing parent throws before the text is touched.
  const size_t p = doc.rfind(schlusstag(parent));
  if (p == std::string::npos) fehlender_parent(parent);
  doc.insert(p, selbstschliessend(tag) ? leeres_element(a, tag, attributes)
                                       : element(a, tag, attributes, content));
  return doc;
}

// The transliteration of one Windows-1252 byte; null where it stays as it is.
const char* sepa_ersatz(unsigned char c) {
  // Built once, on the first call. Entries not set below stay null, which tells the caller to keep
  // the byte.
  static const std::array<const char*, 256> tabelle = [] {
    std::array<const char*, 256> t{};
    auto setze = [&t](std::initializer_list<int> bytes, const char* text) {
      for (int b : bytes) t[static_cast<size_t>(b)] = text;
    };
    setze({33}, ".");
    setze({34}, "'");
    setze({36}, "USD");
    setze({38}, "u.");
    setze({60, 123}, "(");
    setze({62, 125}, ")");
    setze({128}, "EUR");
    setze({167}, "Paragr.");
    setze({192, 193, 194, 195, 197}, "A");
    setze({196, 198}, "Ae");
    setze({199}, "C");
    setze({200, 201, 202, 203}, "E");
    setze({204, 205, 206, 207}, "I");
    setze({208}, "");
    setze({209}, "N");
    setze({210, 211, 212, 213}, "O");
    setze({214, 216}, "Oe");
    setze({217, 218, 219}, "U");
    setze({220}, "Ue");
    setze({221}, "Y");
    setze({223}, "ss");
    setze({224, 225, 226, 227, 229}, "a");
    setze({228, 230}, "ae");
    setze({231}, "c");
    setze({232, 233, 234, 235}, "e");
    setze({236, 237, 238, 239}, "i");
    setze({241}, "n");
    setze({242, 243, 244, 245}, "o");
    setze({246, 248}, "oe");
    setze({249, 250, 251}, "u");
    setze({252}, "ue");
    setze({253, 255}, "y");
    return t;
  }();
  return tabelle[c];
}

}  // namespace

std::string& inserttag(std::string& doc, std::string_view parent, std::string_view tag,
                       std::string_view attributes, std::string_view content) {
  return einfuegen(xml_aufbau::art::xml, doc, parent, tag, attributes, content);
}

std::string& insertsepatag(std::string& doc, std::string_view parent, std::string_view tag,
                           std::string_view attributes, std::string_view content) {
  return einfuegen(xml_aufbau::art::sepa, doc, parent, tag, attributes, content);
}

std::string filtercontent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  // Markup is escaped first, because the second pass leaves ASCII alone and so keeps the entities.
  // The other way round, the ampersand of each character reference would be escaped again.
  return filtercontent2(out);
}

std::string filtercontent2(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 128) {
      out += c;
    } else if (b >= 160) {
      // From 160 on, Windows-1252 and Unicode agree, so the byte is its own code point: 228
      // becomes &#x00E4;.
      out.append("&#x").append(hexstring(b)).append(";");
    }
  }
  return out;
}

std::string filtersepacontent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The cast matters where char is signed: byte 228 would otherwise be -28 and miss the table. A
    // replacement can be longer than the byte, as with 128, which becomes EUR.
    if (const char* ersatz = sepa_ersatz(static_cast<unsigned char>(c))) {
      out += ersatz;
    } else {
      out += c;
    }
  }
  return out;
}

// Writes exactly four digits, filled from the right and padded with zeros: 228 gives 4, then 14 as
// E, hence 00E4. The value must not be negative, and digits beyond the fourth are lost.
std::string hexstring(int value) {
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = minihex(value % 16);
    value /= 16;
  }
  return out;
}

// Expects 0 to 15. 10 + 55 is 65, the letter A; 0 + 48 is the digit 0.
char minihex(int value) { return static_cast<char>(value > 9 ? value + 55 : value + 48); }

// Closes from the innermost element outwards until tiefe elements remain open.
void xml_aufbau::schliessen_bis(size_t tiefe) {
  while (offen_.size() > tiefe) {
    kopf_ += schlusstag(offen_.back());
    offen_.pop_back();
  }
}

void xml_aufbau::insert(std::string_view parent, std::string_view tag, std::string_view attributes,
                        std::string_view content) {
  if (parent == kNeu) {
    schliessen_bis(0);
  } else {
    // Searched from the outermost element inwards: if a name occurs twice in the chain, the outer
    // closing tag comes last in the text, which is the one the free inserters would find.
    size_t tiefe = 0;
    while (tiefe < offen_.size() && offen_[tiefe] != parent) ++tiefe;
    if (tiefe == offen_.size()) {
      // A parent already closed: rare, so the text is rebuilt around it.
      std::string doc = text();
      einfuegen(art_, doc, parent, tag, attributes, content);
      // The rebuilt text contains all closing tags, so the chain must be emptied or they would be
      // written twice. If the parent is missing, the exception comes before this point and the
      // object stays unchanged.
      kopf_ = std::move(doc);
      offen_.clear();
      return;
    }
    // tiefe is the parent's index, so one more keeps the parent itself open.
    schliessen_bis(tiefe + 1);
    if (selbstschliessend(tag)) {
      kopf_ += leeres_element(art_, tag, attributes);
      return;
    }
  }
  std::string e = element(art_, tag, attributes, content);
  // Cuts off the closing tag just built, so that children can simply be appended. The name goes
  // onto the chain, and the tag is written when the element is closed or text() is called.
  e.resize(e.size() - schlusstag(tag).size());
  kopf_ += e;
  offen_.emplace_back(tag);
}

// Adds the missing closing tags to a copy only, so the document can be read at any time and filled
// further.
std::string xml_aufbau::text() const {
  std::string t = kopf_;
  for (auto it = offen_.rbegin(); it != offen_.rend(); ++it) t += schlusstag(*it);
  return t;
}

}  // namespace payments
