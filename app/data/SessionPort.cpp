/*
 * Keeps one process-wide session pointer, null until set, without ever deleting it.
 */
#include "app/data/SessionPort.h"

namespace data {
namespace {
session_services* running = nullptr;
}

session_services* running_session() { return running; }
void set_running_session(session_services* services) { running = services; }

}  // namespace data
