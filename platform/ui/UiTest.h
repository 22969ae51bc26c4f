// GoogleTest glue for form tests: the offscreen application exists, and a
// dialog nobody scripted fails the running test with its text, and so
// does every layout fault of a grabbed window.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/ui/DialogScript.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/TestDriver.h"

namespace ui::test {

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    application();
    clear_quit_request();
    set_unscripted_sink([](const std::string& what) { ADD_FAILURE() << what; });
    set_layout_sink([](const std::string& fault) { ADD_FAILURE() << "layout: " << fault; });
  }
};

}  // namespace ui::test
