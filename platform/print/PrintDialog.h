#pragma once
// The printer dialog of a form run against the system printer: it opens on
// the printer the reports print to (proposing a PDF file where the output
// is one), and its choice of printer or PDF file and of copies is what the
// next job uses.

class TPrintDialog;

namespace print {

// Runs the dialog through the dialog service; on OK the system printer
// takes the chosen printer or PDF file and the number of copies. False
// when cancelled, and then nothing changes.
bool execute(TPrintDialog& dialog);

}  // namespace print
