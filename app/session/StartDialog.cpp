/*
 * Gives small dialogs a fixed client size, set in the constructor and again after the program look
 * is applied, and turns Escape into mrCancel, zeroing the key so it counts as handled.
 */
#include "app/session/StartDialog.h"

TStartDialog::TStartDialog(int bevel_width, int bevel_height)
    : bevel_width_(bevel_width), bevel_height_(bevel_height) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetClientSize(bevel_width_, bevel_height_);
  SetKeyPreview(true);
}

void TStartDialog::FormCreate() {
  ApplyProgramLook();
  SetClientSize(bevel_width_, bevel_height_);
}

void TStartDialog::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Escape) {
    key = 0;
    SetModalResult(mrCancel);
  }
}
