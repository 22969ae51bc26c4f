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

// While a document form puts out a document its bookings depend on: keeps
// the component's printer and PDF failures (TReportWorks::HoldOutputErrors)
// and notes a PDF that write_pdf did not write and a mail that
// send_document did not send, to report them once with the bookings taken
// back. Outside a guard (previews, lists) those calls report as before.
class output_guard {
 public:
  // Without a component: only the mails and PDFs count.
  output_guard();
  explicit output_guard(TReportWorks& rw);
  ~output_guard();
  output_guard(const output_guard&) = delete;
  output_guard& operator=(const output_guard&) = delete;
  // Throws output_failed when an output failed so far.
  void check() const;
  // From here on failures are shown and not noted: for an output after the
  // one the bookings depend on. Call check first.
  void release();

  // The guard of the output running now, or null.
  static output_guard* active();
  // Keeps the first failure noted.
  void note(const std::string& failure);

 private:
  TReportWorks* rw_;
  bool held_before_ = false;
  output_guard* outer_;
  bool released_ = false;
  std::string failure_;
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
// removed and target left as it was, and the active output_guard notes it.
bool write_pdf(const std::filesystem::path& target, const std::function<void(const std::string& file)>& render);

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
// false without a session mail or when the mail failed, which the active
// output_guard notes.
bool send_document(const document_mail& mail);

}  // namespace report
