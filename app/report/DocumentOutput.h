#pragma once
// The output frame of a document render: the PDF's path in the company's
// PDF folder, written under a temporary name and renamed over the target
// only when complete, signed by the workstation's signing program and
// mailed with the session's mail.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/Exceptions.h"

class TPrintDialog;
class TReportWorks;

namespace report {

// An output the person asked for (print, PDF, mail) did not come out. Thrown
// inside the document's write transaction, it takes back what the output
// would have booked; its message says what failed and that nothing was booked.
class output_failed : public Exception {
 public:
  // what: the failure in German, one or more sentences.
  explicit output_failed(const std::string& what);
};

// Keeps the component's printer and PDF failures while a document form puts
// its document out (TReportWorks::HoldOutputErrors), to report them once
// with the bookings taken back.
class output_guard {
 public:
  explicit output_guard(TReportWorks& rw);
  ~output_guard();
  output_guard(const output_guard&) = delete;
  output_guard& operator=(const output_guard&) = delete;
  // Throws output_failed when an output of the component failed so far.
  void check() const;
  // From here on failures are shown by the component again: for an output
  // after the one the bookings depend on.
  void release();

 private:
  TReportWorks& rw_;
  bool held_before_;
};

// Where the system printer writes PDF files that no dialog named: the
// company's PDF folder, while a company is open.
void use_company_pdf_folder();
// The printer dialog (print::execute) proposing PDF files in that folder;
// false when cancelled.
bool run_printer_dialog(TPrintDialog& dialog);
// The same for a document whose bookings depend on the print: a cancelled
// dialog throws output_failed, so that nothing is printed or booked.
void choose_printer(TPrintDialog& dialog);

// pdf_folder / (name + ".pdf"); a trailing separator of the folder counts
// as none.
std::filesystem::path pdf_path(const std::string& pdf_folder, const std::string& name);

// Runs render with the file the document is to be written to; true when it
// wrote a complete PDF, which then replaces target. An incomplete file is
// removed and target left as it was.
bool write_pdf(const std::filesystem::path& target, const std::function<void(const std::string& file)>& render);
// write_pdf for a document whose bookings depend on it: throws output_failed
// when the PDF was not written.
void require_pdf(const std::filesystem::path& target, const std::function<void(const std::string& file)>& render);

// Starts program with the PDF's path as its one argument (no shell), in the
// program's folder, and waits for its end. A program that cannot start is
// ignored.
void sign_pdf(const std::string& program, const std::filesystem::path& pdf);

struct document_mail {
  std::string address;
  std::string name;
  std::string body;
  std::filesystem::path attachment;
  std::string subject;
};
// Sends through the session's mail (Email) and shows the sending notice;
// false without a session mail or when the mail failed.
bool send_document(const document_mail& mail);
// send_document for a document whose bookings depend on the mail: throws
// output_failed when it did not go out.
void require_mail(const document_mail& mail);

}  // namespace report
