/*
 * Defines the global pointers through which other code reaches the open windows, and passes a
 * port's messages on to the window its implementation names.
 */
#include "app/data/ArticleFormPort.h"
#include "app/data/MainWindowPort.h"
#include "app/data/PartyFormPort.h"
#include "app/data/RunFormPort.h"
#include "platform/ui/Messages.h"

data::main_window_port* A1 = nullptr;
data::party_form_port* KundenLieferanten = nullptr;
data::article_form_port* Artikelverwaltung = nullptr;
data::run_form_port* A15 = nullptr;
data::run_form_port* A17 = nullptr;
data::run_form_port* A24 = nullptr;

namespace data {

// The header spells these numbers out without including the message header; this stops the build
// if they no longer match WM_USER.
static_assert(main_window_port::ZR_ChangeZA == WM_USER + 1 && main_window_port::WMKundevorhanden == WM_USER + 8 &&
              main_window_port::ZR_RefreshEK == WM_USER + 102 && main_window_port::WM_PostVKPOS == WM_USER + 103);

void main_window_port::post(unsigned message, std::intptr_t lparam) {
  PostMessage(message_target(), message, 0, lparam);
}

}  // namespace data
