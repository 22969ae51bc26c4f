#pragma once
// Small XML documents built as one text, without a document tree. Texts are
// 8-bit Windows-1252. An element goes either at the end of the document
// (parent kNeu) or into the element of the parent's name whose closing tag
// comes last, after the children already there.

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace payments {

inline constexpr std::string_view kNeu = "New";

// The parent's closing tag is not in the document: the element would land
// in front of the XML declaration.
class EXmlParent : public Exception {
  using Exception::Exception;
};

// Content XML-escaped, every byte above ASCII as a character reference.
std::string& inserttag(std::string& doc, std::string_view parent, std::string_view tag,
                       std::string_view attributes, std::string_view content);
// Content transliterated into the SEPA character set.
std::string& insertsepatag(std::string& doc, std::string_view parent, std::string_view tag,
                           std::string_view attributes, std::string_view content);

std::string filtercontent(std::string_view text);
std::string filtercontent2(std::string_view text);
std::string filtersepacontent(std::string_view text);
std::string hexstring(int value);
char minihex(int value);

// The same documents as the two inserters, in time linear in their length:
// the closing tags at the end of the text belong to the chain of elements
// still being filled, so an insertion into one of them only closes the
// ones inside it.
class xml_aufbau {
 public:
  enum class art { xml, sepa };

  explicit xml_aufbau(art a, std::string anfang = {}) : art_(a), kopf_(std::move(anfang)) {}

  void insert(std::string_view parent, std::string_view tag, std::string_view attributes,
              std::string_view content);
  // Text in front of the whole document (the XML declaration).
  void voranstellen(std::string_view text) { kopf_.insert(0, text); }
  std::string text() const;

 private:
  void schliessen_bis(size_t tiefe);

  art art_;
  std::string kopf_;                 // everything before the open chain's closing tags
  std::vector<std::string> offen_;   // names of the open chain, outermost first
};

}  // namespace payments
