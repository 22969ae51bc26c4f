/*
 * Lets the user edit a text and try it out as a web page. TestenClick turns the memo into CP1252
 * bytes, writes them to a temporary file, passes its path to dokument_oeffnen and removes the file
 * after wartezeit. Fertig only ends the modal run, leaving the text in Memo1.
 */
#include "app/mainwindow/Editor_.h"

#include <filesystem>
#include <system_error>

#include <QEventLoop>
#include <QTimer>

#include "app/mainwindow/A1Menu.h"
#include "platform/os/TempFolder.h"
#include "platform/rtl/CodePage.h"

std::chrono::milliseconds TEditor::wartezeit{3000};

namespace {

constexpr int kBottom = 41;

}  // namespace

TEditor::TEditor() : Memo1(this), Panel1(this), Testen(&Panel1), Fertig(&Panel1) {
  SetName("Editor");
  setWindowTitle("Text/ HTML bearbeiten");
  SetClientSize(design_width, design_height);
  Memo1.setPlainText("Memo1");
  Memo1.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1.setLineWrapMode(QPlainTextEdit::NoWrap);
  Testen.setText("Testen");
  Fertig.setText("Fertig");
  connect(&Testen, &QPushButton::clicked, this, [this] { ui::guarded([this] { TestenClick(); }); });
  connect(&Fertig, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  ApplyProgramLook();
  FormResize();
}

void TEditor::FormResize() {
  const int w = width(), h = height();
  Memo1.setGeometry(0, 0, w, std::max(0, h - kBottom));
  Panel1.setGeometry(0, h - kBottom, w, kBottom);
  Fertig.setGeometry(w - 83, 7, 75, 27);
  Testen.setGeometry(w - 166, 7, 75, 27);
}

void TEditor::TestenClick() {
  std::string text;
  const QStringList lines = Memo1.toPlainText().split('\n');
  // A CR LF follows each line, the last included, so an empty memo gives a file of two bytes.
  for (const QString& line : lines) text += rtl::utf8_to_cp1252(line.toStdString()) + "\r\n";
  std::string path;
  {
    // A name of our own in the private folder: the program folder is not
    // writable and a fixed name there could be replaced by someone else.
    const os::FileHandle file = os::private_temp_folder().make_file("test", ".htm");
    file.write_at(text.data(), text.size(), 0);
    path = file.path();
  }
  // The block above has ended, so our handle is gone before another program opens the path.
  mainwindow::dokument_oeffnen(path);
  QEventLoop wait;
  QTimer::singleShot(wartezeit, &wait, &QEventLoop::quit);
  wait.exec();
  std::error_code ignored;
  // With an error code passed in, a file that cannot be deleted raises no exception.
  std::filesystem::remove(path, ignored);
}
