// A failing surface call is shown with the message of its kind and the
// routine goes on with the next step.

#include <new>
#include <stdexcept>

#include "app/report/testing/ReportTest.h"
#include "platform/rtl/Exceptions.h"

namespace {

using report_test::ReportTest;

// Records like the recording back-end, but fails on one character.
class FailingCanvas : public print::RecordingCanvas {
 public:
  FailingCanvas(std::unique_ptr<print::Canvas> inner, std::function<void()> fail)
      : RecordingCanvas(std::move(inner)), fail_(std::move(fail)) {}
  int draw_char(QPoint top_left, char32_t c) override {
    // The callback runs before the base call, so a '#' whose callback throws is never recorded,
    // while the characters before and after it are.
    if (c == U'#') fail_();
    return RecordingCanvas::draw_char(top_left, c);
  }

 private:
  std::function<void()> fail_;
};

class ErrorsTest : public ReportTest {};

TEST_F(ErrorsTest, MessageByKindAndTheTextGoesOn) {
  struct Case {
    std::function<void()> fail;
    std::string message;
  };
  // ERangeError and std::out_of_range share one text. The "x" passed to the standard exceptions is
  // not what the dialog shows; a plain Exception shows its own words.
  const Case cases[] = {
      {[] { throw ERangeError("x"); }, "Range error"},
      {[] { throw std::out_of_range("x"); }, "Range error"},
      {[] { throw std::domain_error("x"); }, "Invalide operation error"},
      {[] { throw std::overflow_error("x"); }, "Overflow error"},
      {[] { throw std::underflow_error("x"); }, "Underflow error"},
      {[] { throw std::bad_alloc(); }, "Out of memory error"},
      {[] { throw Exception("Drucker klemmt"); }, "Drucker klemmt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FailingCanvas* canvas = nullptr;
    rw.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
      auto failing = std::make_unique<FailingCanvas>(std::move(inner), c.fail);
      // Ownership moves on with the return, so a raw pointer is kept to read the recording after
      // EndDoc.
      canvas = failing.get();
      return failing;
    });
    setup(dPreview);
    rw.StartDoc();
    // The expected message is queued before Print raises it; done() below then shows that the
    // dialog really appeared.
    dialogs_.answer(c.message, mrOk);
    rw.Print("a#b");
    rw.EndDoc();
    EXPECT_TRUE(dialogs_.done());
    ASSERT_NE(canvas, nullptr);
    std::u32string drawn;
    for (const auto& call : canvas->calls()) drawn += call.text;
    // The failed '#' is missing but 'b' is there, which proves that the text went on after the
    // dialog.
    EXPECT_EQ(drawn, U"ab");
  }
}

TEST_F(ErrorsTest, OtherFailuresPassThrough) {
  rw.SetCanvasWrapper([](std::unique_ptr<print::Canvas> inner) {
    // An int belongs to no exception class, so no message fits it and it must reach the caller of
    // Print.
    return std::make_unique<FailingCanvas>(std::move(inner), [] { throw 42; });
  });
  setup(dPreview);
  rw.StartDoc();
  EXPECT_THROW(rw.Print("#"), int);
  rw.EndDoc();
}

}  // namespace
