#pragma once
// The printers a workstation can print to: the print system's queues and,
// as on every desktop, the PDF output under the name "PDF".

#include <string>
#include <vector>

namespace print {

inline constexpr const char* pdf_printer_name = "PDF";

// The queues in the print system's order, then "PDF" unless a queue
// already has that name.
std::vector<std::string> printer_names();
// The print system's default destination; empty when it names none.
std::string default_printer_name();

}  // namespace print
