#pragma once
// The printer dialog of a form run against the system printer: it opens on
// the printer the reports print to, and its choice of printer and copies is
// what the next job uses.

class TPrintDialog;

namespace print {

// Runs the dialog through the dialog service; on OK the system printer
// takes the chosen printer and number of copies. False when cancelled,
// and then nothing changes.
bool execute(TPrintDialog& dialog);

}  // namespace print
