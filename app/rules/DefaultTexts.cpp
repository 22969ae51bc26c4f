#include "app/rules/DefaultTexts.h"

#include <algorithm>
#include <stdexcept>

#include "platform/rtl/Format.h"

namespace rules {

namespace {

// The resources keep plain line feeds, so that they read as texts in the
// source tree; stored blocks break their lines with CR LF, the price-list
// page with CR alone.
std::string with_line_breaks(std::string_view text, std::string_view line_break) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  // Whole lines at a time: the texts run to many kilobytes.
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    result.append(text, start, end - start);
    if (end == text.size()) break;
    result += line_break;
    start = end + 1;
  }
  return result;
}

std::string resource_text(std::string_view file_name, std::string_view line_break) {
  const std::string_view bytes = text_resource(file_name);
  if (bytes.empty()) throw std::logic_error("text resource missing: " + std::string(file_name));
  return with_line_breaks(bytes, line_break);
}

constexpr int shipping_notice_block = 7;
constexpr int invoice_block = 9;
constexpr int invoice_with_delivery_block = 10;
constexpr int price_list_block = 14;

}  // namespace

std::string mail_block_name(int number) { return Format("ZR45V2(%.2d)", {number}); }

default_block mail_block(int number) {
  if (number < first_mail_block || number > last_mail_block)
    throw std::out_of_range("no accompanying e-mail block " + std::to_string(number));
  default_block block{mail_block_name(number), "", ""};
  if (number == shipping_notice_block) return block;
  const int page = number == invoice_with_delivery_block ? invoice_block : number;
  block.text = resource_text(Format("begleitmail_%.2d.html", {page}), number == price_list_block ? "\r" : "\r\n");
  return block;
}

default_block withdrawal_block() {
  return {withdrawal_block_name, withdrawal_usage, resource_text("widerrufsbelehrung.txt", "\r\n")};
}

}  // namespace rules
