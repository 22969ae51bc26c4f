#pragma once
// The session's modules that exist so far, registered by class name for
// the company session of app/session.

namespace zr45v2 {

void module_registrieren();

}  // namespace zr45v2
