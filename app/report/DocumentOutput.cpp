/*
 * Puts one document out as a PDF or mail and turns a failure into an exception that can undo the
 * bookings. An output_guard on the stack makes itself the active one; write_pdf and send_document
 * report to it through note_failure, while the report component keeps its own error until check
 * looks at both. The caller therefore renders and sends inside the guard, calls check before
 * committing, and release before any output the bookings do not depend on. Without a guard,
 * note_failure does nothing and only the false result tells of the failure.
 */
#include "app/report/DocumentOutput.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "app/data/C1_.h"
#include "app/report/Email_.h"
#include "app/report/RptWorks.h"
#include "platform/os/OsError.h"
#include "platform/os/Process.h"
#include "platform/print/PrintDialog.h"
#include "platform/print/SystemPrinter.h"
#include "platform/ui/Dialogs.h"

namespace report {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNichtsGebucht = "Es wurde nichts gebucht.";
constexpr const char* kDruckAbgebrochen = "Der Druck wurde abgebrochen.";
constexpr const char* kAusgabeFehler = "Das Dokument konnte nicht ausgegeben werden: ";

// The guard of the output running now; GUI thread only, like the forms.
output_guard* active_guard = nullptr;

void note_failure(const std::string& failure) {
  if (output_guard* guard = output_guard::active()) guard->note(failure);
}

// A PDF ends with its end-of-file mark; a writer that failed leaves none.
bool complete_pdf(const fs::path& file) {
  // A file shorter than five bytes leaves zero bytes in head and is refused at the comparison,
  // before the stream that then failed is moved.
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string head(5, '\0');
  in.read(head.data(), 5);
  if (head != "%PDF-") return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // The mark is looked for in the last 64 bytes only: a file of 1000 bytes is read from 936, one
  // of 40 bytes from its start.
  const std::streamoff tail_size = std::min<std::streamoff>(size, 64);
  std::string tail(static_cast<size_t>(tail_size), '\0');
  in.seekg(size - tail_size);
  in.read(tail.data(), tail_size);
  return tail.find("%%EOF") != std::string::npos;
}

}  // namespace

output_failed::output_failed(const std::string& what) : Exception(what + " " + kNichtsGebucht) {}

output_guard::output_guard() : rw_(nullptr), outer_(std::exchange(active_guard, this)) {}

// Guards nest: the outer guard and the component's former hold flag are saved before this one
// takes over, and the destructor puts both back. Guards must therefore end in the reverse order of
// their start.
output_guard::output_guard(TReportWorks& rw)
    : rw_(&rw), held_before_(rw.HoldOutputErrors), outer_(std::exchange(active_guard, this)) {
  rw_->HoldOutputErrors = true;
  rw_->ClearOutputError();
}

output_guard::~output_guard() {
  active_guard = outer_;
  if (rw_ == nullptr) return;
  rw_->HoldOutputErrors = held_before_;
  rw_->ClearOutputError();
}

output_guard* output_guard::active() { return active_guard; }

// Later failures are often consequences of the first, so only the first is kept.
void output_guard::note(const std::string& failure) {
  if (!released_ && failure_.empty()) failure_ = failure;
}

// A noted PDF or mail failure goes before the component's error. A failure noted before release
// still throws here.
void output_guard::check() const {
  if (!failure_.empty()) throw output_failed(failure_);
  if (rw_ != nullptr && !rw_->OutputError().empty()) throw output_failed(kAusgabeFehler + rw_->OutputError());
}

void output_guard::release() {
  released_ = true;
  if (rw_ != nullptr) rw_->HoldOutputErrors = held_before_;
}

void use_company_pdf_folder() {
  if (C1 != nullptr) print::SystemPrinter::instance().set_pdf_folder(C1->getpdfpath());
}

bool run_printer_dialog(TPrintDialog& dialog) {
  use_company_pdf_folder();
  return print::execute(dialog);
}

void choose_printer(TPrintDialog& dialog) {
  if (!run_printer_dialog(dialog)) throw output_failed(kDruckAbgebrochen);
}

fs::path pdf_path(const std::string& pdf_folder, const std::string& name) {
  // The size test keeps a lone "/" as the root; "/pdf//" becomes "/pdf". The extension is
  // appended, not replaced, so a name with a dot such as "A 1.2" stays whole.
  std::string folder = pdf_folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return fs::path(folder) / (name + ".pdf");
}

bool write_pdf(const fs::path& target, const std::function<void(const std::string& file)>& render) {
  fs::path temporary = target;
  // The temporary file lies in the target's own folder, so the rename stays within one file system
  // and needs no copying.
  temporary += ".schreiben";
  std::error_code ignored;
  fs::remove(temporary, ignored);
  try {
    render(temporary.string());
  } catch (...) {
    fs::remove(temporary, ignored);
    throw;
  }
  std::error_code error;
  if (complete_pdf(temporary)) {
    fs::rename(temporary, target, error);
  } else {
    // An incomplete file takes the same way out as a failed rename: removed, noted, false.
    error = std::make_error_code(std::errc::io_error);
  }
  if (!error) return true;
  fs::remove(temporary, ignored);
  note_failure("Die PDF-Datei \"" + target.string() + "\" konnte nicht geschrieben werden.");
  return false;
}

void sign_pdf(const std::string& program, const fs::path& pdf) {
  try {
    os::run_and_wait({program, pdf.string()}, fs::path(program).parent_path().string());
  } catch (const os::OsError&) {
    // The PDF goes out unsigned.
  }
}

bool send_document(const document_mail& mail) {
  if (Email == nullptr ||
      !Email->sendMessage(mail.address, mail.name, mail.body, mail.attachment.string(), mail.subject)) {
    note_failure("Die E-Mail an \"" + mail.address + "\" wurde nicht versandt.");
    return false;
  }
  Email->versandmeldung(mail.address);
  return true;
}

}  // namespace report
