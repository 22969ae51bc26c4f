// Qt's own file dialog as the dialog service shows it on screen.
#pragma once

#include <memory>

#include "platform/ui/Dialogs.h"

class QFileDialog;

namespace ui {

// The (German) file or folder dialog for a request, before it runs.
std::unique_ptr<QFileDialog> make_file_dialog(const DialogRequest& request);

}  // namespace ui
