/*
 * Creates the company module for tests as a TC1Rules, owned by the caller.
 */
#include <memory>

#include "app/data/testing/CompanyFixture.h"
#include "app/rules/C1Rules.h"

namespace data::testing {

std::unique_ptr<TC1> make_company_module() { return std::make_unique<TC1Rules>(); }

}  // namespace data::testing
