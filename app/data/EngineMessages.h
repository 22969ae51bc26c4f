#pragma once
// German texts for the errors of the engine and of the dataset framework
// that reach a person: what went wrong, in which field, and what to do.

#include <exception>
#include <optional>
#include <string>

namespace data {

// The German text of an engine or field error, nullopt for other errors.
std::optional<std::string> german_error_text(const std::exception& error);
// The record was changed or deleted in the database since it was read: an
// edit of it can never be stored as it stands.
bool stale_record(const std::exception& error);
// What a record of the company table is, in words a person reads
// ("Bankverbindung"); "Eintrag" for a table without its own word.
std::string record_kind(const std::string& table);
// The German text, else the error's own.
std::string error_text(const std::exception& error);
// Errors that the message loop shows take their German text.
void install_german_error_texts();

}  // namespace data
