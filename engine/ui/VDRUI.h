// Registers the engine's windows as the handlers of the engine's progress,
// password and message requests (vdr::ui_hooks). The program calls it once at start,
// after the application object exists.
#pragma once

void VDRRegisterUIHandlers();
