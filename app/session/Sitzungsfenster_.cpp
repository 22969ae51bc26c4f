/*
 * Closes the session window with mrOk from either button. The two differ only in the end code,
 * which beenden stores before setting the modal result, so the caller reads it through
 * condition().
 */
#include "app/session/Sitzungsfenster_.h"

#include "app/data/Sizes_.h"

TSitzungsfenster::TSitzungsfenster() : Button1(this), Button2(this) {
  SetName("Sitzungsfenster");
  SetClientSize(420, 90);
  Button1.setText("&Beenden");
  Button1.setGeometry(16, 32, 150, 28);
  Button2.setText("&Abbrechen ohne zu speichern");
  Button2.setGeometry(182, 32, 222, 28);
  connect(&Button1, &QPushButton::clicked, this, [this] { beenden(0); });
  connect(&Button2, &QPushButton::clicked, this, [this] { beenden(2); });
}

void TSitzungsfenster::FormCreate() {
  SetColor(farbe);
  ApplyProgramLook();
}

void TSitzungsfenster::beenden(int code) {
  condition_ = code;
  SetModalResult(mrOk);
}
