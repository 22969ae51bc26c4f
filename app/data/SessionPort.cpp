#include "app/data/SessionPort.h"

namespace data {
namespace {
company_session* running = nullptr;
}

company_session* running_session() { return running; }
void set_running_session(company_session* session) { running = session; }

}  // namespace data
