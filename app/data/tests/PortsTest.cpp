// The main window's port queues its messages as the window layer does:
// they run after the running event, in order, with their number.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/data/MainWindowPort.h"
#include "app/data/testing/FakePorts.h"

namespace {

using data::main_window_port;
using data::testing::fake_main_window;

TEST(MainWindowPort, MessagesRunAfterThePostingEventInOrder) {
  EXPECT_EQ(A1, nullptr);
  {
    fake_main_window window;
    ASSERT_EQ(A1, &window);
    std::vector<std::intptr_t> customers;
    window.handlers[main_window_port::WMKundevorhanden] = [&](std::intptr_t nr) { customers.push_back(nr); };
    A1->post(main_window_port::WMKundevorhanden, 17);
    A1->post(main_window_port::ZR_ChangeZA, 3);
    A1->post(main_window_port::WM_PostVKPOS);
    EXPECT_TRUE(window.received().empty());
    EXPECT_TRUE(customers.empty());
    window.run_posted();
    using message = fake_main_window::message;
    EXPECT_EQ(window.received(), (std::vector<message>{{1032, 17}, {1025, 3}, {1127, 0}}));
    EXPECT_EQ(customers, (std::vector<std::intptr_t>{17}));
    window.run_posted();
    EXPECT_EQ(window.received().size(), 3u);
  }
  EXPECT_EQ(A1, nullptr);
}

}  // namespace
