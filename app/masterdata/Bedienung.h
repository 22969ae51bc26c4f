#pragma once
// Small handling rules the list and letter forms share: a caption clicked
// focuses its field, and the mouse wheel over a preview scrolls it by a
// twentieth of its height per notch.

class QLabel;
class QScrollArea;

namespace masterdata {

void fokus_bei_klick(QLabel& caption);
void rad_zwanzigstel(QScrollArea& vorschau);

}  // namespace masterdata
