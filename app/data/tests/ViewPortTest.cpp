// The company module reaches the window module's views only through the
// port installed; without one nothing happens.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/ViewPort.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

class recording_views : public data::view_port {
 public:
  // Both kinds of call go into one list, so the test can compare their order as well as their
  // number.
  void refresh(const std::string& table) override { calls.push_back("refresh " + table); }
  void post_pending(const std::string& table) override { calls.push_back("post " + table); }
  std::vector<std::string> calls;
};

TEST(ViewPort, CallsReachTheInstalledPortOnly) {
  const std::unique_ptr<TC1> module = data::testing::make_company_module();
  // These two calls must be dropped, not kept for later: the expected list holds only the pair
  // made while the port was set.
  module->refresh_view("AEI");
  module->post_pending_view("VKPOS");
  recording_views views;
  module->set_view_port(&views);
  module->post_pending_view("VKPOS");
  module->refresh_view("AEI");
  // Also unhooks the local recorder before it is destroyed, which happens ahead of the module.
  module->set_view_port(nullptr);
  module->refresh_view("KK");
  EXPECT_EQ(views.calls, (std::vector<std::string>{"post VKPOS", "refresh AEI"}));
}

}  // namespace
