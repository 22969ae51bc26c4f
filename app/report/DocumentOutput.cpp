#include "app/report/DocumentOutput.h"

#include <fstream>
#include <system_error>

#include "app/report/Email_.h"
#include "platform/os/OsError.h"
#include "platform/os/Process.h"

namespace report {

namespace {

namespace fs = std::filesystem;

// A PDF ends with its end-of-file mark; a writer that failed leaves none.
bool complete_pdf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string head(5, '\0');
  in.read(head.data(), 5);
  if (head != "%PDF-") return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff tail_size = std::min<std::streamoff>(size, 64);
  std::string tail(static_cast<size_t>(tail_size), '\0');
  in.seekg(size - tail_size);
  in.read(tail.data(), tail_size);
  return tail.find("%%EOF") != std::string::npos;
}

}  // namespace

fs::path pdf_path(const std::string& pdf_folder, const std::string& name) {
  std::string folder = pdf_folder;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return fs::path(folder) / (name + ".pdf");
}

bool write_pdf(const fs::path& target, const std::function<void(const std::string& file)>& render) {
  fs::path temporary = target;
  temporary += ".schreiben";
  std::error_code ignored;
  fs::remove(temporary, ignored);
  try {
    render(temporary.string());
  } catch (...) {
    fs::remove(temporary, ignored);
    throw;
  }
  if (!complete_pdf(temporary)) {
    fs::remove(temporary, ignored);
    return false;
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) fs::remove(temporary, ignored);
  return !error;
}

void sign_pdf(const std::string& program, const fs::path& pdf) {
  try {
    os::run_and_wait({program, pdf.string()}, fs::path(program).parent_path().string());
  } catch (const os::OsError&) {
    // The PDF goes out unsigned.
  }
}

bool send_document(const document_mail& mail) {
  if (Email == nullptr) return false;
  if (!Email->sendMessage(mail.address, mail.name, mail.body, mail.attachment.string(), mail.subject)) return false;
  Email->versandmeldung(mail.address);
  return true;
}

}  // namespace report
