#pragma once
// What must survive a kill before something leaves the program (a bank
// file, a booking file for the bookkeeping) is durable in file mode once
// its transaction commits. In memory mode it lives in memory until the
// session's close writes it back; write_back_changes writes it back at once.

#include "platform/rtl/Exceptions.h"

class TC1;

namespace data {

// The company file could not take the session's changes: the message gives
// the reason first, then how many tables it kept out, and ends saying the
// file is unchanged.
class EWriteBack : public EWriteError {
  using EWriteError::EWriteError;
};

// Memory mode: every table of the company file whose rows differ from what
// the file holds for this session is written into it as the close writes
// it (a copy of the file, synced, renamed over it), and the session goes
// on in memory. Called where no routine is half done, so that the file
// holds whole routines only: outside every write_transaction, or inside the
// outermost one right before its commit (a failure then undoes the routine
// in memory too). Raises EWriteBack when the file could not be written; it
// is then as it was, and no copy is left beside it. Nothing in file mode.
void write_back_changes(const TC1& c1);

}  // namespace data
