// GoogleTest glue for form tests: the offscreen application exists, and a
// dialog nobody scripted fails the running test with its text.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/ui/DialogScript.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TestDriver.h"

namespace ui::test {

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    application();
    clear_quit_request();
    set_unscripted_sink([](const std::string& what) { ADD_FAILURE() << what; });
  }
};

}  // namespace ui::test
