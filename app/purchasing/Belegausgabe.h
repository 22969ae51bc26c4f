#pragma once
// What the order and the credit-note form share of their output: the
// booking step that leaves nothing on failure, copies on the printer and the
// PDF mailed to the supplier.

#include <functional>
#include <initializer_list>
#include <string>

#include "engine/access/VDRTable.h"
#include "platform/ui/Dialogs.h"

namespace purchasing {

// Runs book in one write transaction of the company. On failure the tables'
// pending edits are cancelled, the tables re-read, afresh shows the
// document again from what is stored, and the error goes on.
void buchen(std::initializer_list<TVDRTable*> tables, const std::function<void()>& book,
            const std::function<void()>& afresh);

// Asks for the copies when the print dialog is wanted, one only where the
// printer takes one, then print(). A cancelled dialog prints nothing; where
// the booking depends on the print (required) it throws
// report::output_failed, which takes the booking back.
void kopien_drucken(TPrintDialog& dialog, int copies, const std::function<void()>& print, bool required = true);

// Mails the rendered PDF to the supplier with body() as its text, the file's
// name as subject; a mail that fails is noted by the active
// report::output_guard. False
// when there is no PDF; otherwise whether the mailed document is to be
// printed on paper as well.
bool an_lieferant_mailen(int lieferant, const std::string& pdf, const std::function<std::string()>& body);

}  // namespace purchasing
