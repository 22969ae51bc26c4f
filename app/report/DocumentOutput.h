#pragma once
// The output frame of a document render: the PDF's path in the company's
// PDF folder, written under a temporary name and renamed over the target
// only when complete, signed by the workstation's signing program and
// mailed with the session's mail.

#include <filesystem>
#include <functional>
#include <string>

namespace report {

// pdf_folder / (name + ".pdf"); a trailing separator of the folder counts
// as none.
std::filesystem::path pdf_path(const std::string& pdf_folder, const std::string& name);

// Runs render with the file the document is to be written to; true when it
// wrote a complete PDF, which then replaces target. An incomplete file is
// removed and target left as it was.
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
// false without a session mail or when the mail failed.
bool send_document(const document_mail& mail);

}  // namespace report
