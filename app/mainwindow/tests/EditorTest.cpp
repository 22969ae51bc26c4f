// The text editor's "Testen": the text as Windows-1252 in a file of the
// private temp folder, handed to the desktop, gone after the wait, with the
// window answering meanwhile.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QTimer>

#include "app/mainwindow/A1Menu.h"
#include "app/mainwindow/Editor_.h"
#include "app/session/Ordner.h"
#include "platform/ui/UiTest.h"

namespace {

// What the opener saw at the moment of the call. Existence and content have to be noted then,
// since the file is gone when the test checks them.
struct shown_file {
  std::string path;
  std::string content;
  bool existed = false;
};
// Global because the opener hook is a plain function pointer and can carry no state of its own.
shown_file shown;

bool record_opened(const std::string& path) {
  shown.path = path;
  shown.existed = std::filesystem::exists(path);
  // Binary mode keeps the CR LF pairs and the single-byte umlauts as they were written.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  shown.content = bytes.str();
  return true;
}

class EditorTest : public ui::test::FormTest {
 protected:
  void SetUp() override {
    // Opener and wait are static, so they outlive the form and must be put back for other tests.
    saved_opener_ = mainwindow::dokument_oeffnen;
    saved_wait_ = TEditor::wartezeit;
    mainwindow::dokument_oeffnen = record_opened;
    // Short for a test run, yet well above the 20 ms after which the timer below fires.
    TEditor::wartezeit = std::chrono::milliseconds(200);
    shown = {};
    form_ = CreateForm<TEditor>();
    form_->Show();
    ui::test::settle();
  }
  void TearDown() override {
    mainwindow::dokument_oeffnen = saved_opener_;
    TEditor::wartezeit = saved_wait_;
  }
  bool (*saved_opener_)(const std::string&) = nullptr;
  std::chrono::milliseconds saved_wait_{};
  std::unique_ptr<TEditor> form_;
};

TEST_F(EditorTest, TestenShowsTheTextFromAPrivateFileAndDeletesItAfterTheWait) {
  form_->Memo1.setPlainText(QString::fromUtf8("<b>abc</b>\nGrüße"));
  bool answered = false;
  QTimer::singleShot(20, form_.get(), [&] { answered = true; });
  // Returns only after the wait, so the timer can have fired only if events were handled inside
  // it.
  form_->TestenClick();
  EXPECT_TRUE(answered) << "the window kept handling events during the wait";
  ASSERT_FALSE(shown.path.empty());
  EXPECT_TRUE(shown.existed);
  // The literal is split before the e, which would otherwise be read as a further hex digit of
  // \xDF. The last line gets a line end too.
  EXPECT_EQ(shown.content, "<b>abc</b>\r\nGr\xFC\xDF" "e\r\n");
  EXPECT_EQ(std::filesystem::path(shown.path).extension(), ".htm");
  EXPECT_NE(std::filesystem::path(shown.path).parent_path(), session::programmordner());
  EXPECT_FALSE(std::filesystem::exists(shown.path));
  std::filesystem::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(*form_, std::string(ZR_ARTEFACTS) + "/Editor.png"));
}

}  // namespace
