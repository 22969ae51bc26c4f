#pragma once
// A message to the user through the dialog service. Kept apart from the
// engine's headers: some names of the window layer and the engine's types
// coincide.

#include <string>

namespace data {

void show_user_message(const std::string& text);

}  // namespace data

namespace data {

// A notice box with an OK button.
void show_user_notice(const std::string& text);
// An error box with an OK button.
void show_user_error(const std::string& text);

}  // namespace data
