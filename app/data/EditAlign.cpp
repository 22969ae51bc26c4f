/*
 * Adds alignment, an Enter key that can move on, and selection on entry to a plain-text QTextEdit.
 * The setters store flags, which the key, focus and mouse handlers read when events arrive. A
 * focus event records whether the mouse caused it, and the button release that follows relies on
 * that record. Text is held with LF inside the document and exchanged with CR LF outside.
 */
#include "app/data/EditAlign.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextOption>

#include "platform/rtl/Strings.h"

TEditAlign::TEditAlign(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setTabChangesFocus(true);
  apply_alignment();
}

void TEditAlign::apply_alignment() {
  QTextOption option = document()->defaultTextOption();
  option.setAlignment(alignment_ == taRightJustify ? Qt::AlignRight
                      : alignment_ == taCenter     ? Qt::AlignHCenter
                                                   : Qt::AlignLeft);
  document()->setDefaultTextOption(option);
}

void TEditAlign::SetAlignment(TAlignment value) {
  alignment_ = value;
  apply_alignment();
}

void TEditAlign::SetExitOnEnterKey(bool value) {
  exit_on_enter_key_ = value;
  if (value) multi_line_ = false;
}

void TEditAlign::SetMultiLine(bool value) {
  multi_line_ = value;
  if (value) {
    exit_on_enter_key_ = false;
    return;
  }
  // Every CR goes with the character after it, the LF of the line break.
  std::string text = Text();
  // The search resumes at the same position, since the next CR may have moved there: "a", two line
  // breaks and "b" become "ab".
  for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at))
    text.erase(at, std::min<size_t>(2, text.size() - at));
  SetText(text);
}

void TEditAlign::SetWordWrap(bool value) {
  word_wrap_ = value;
  setLineWrapMode(value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

std::string TEditAlign::Text() const { return StringReplace(toPlainText().toStdString(), "\n", "\r\n", rfReplaceAll); }

void TEditAlign::SetText(const std::string& text) {
  setPlainText(QString::fromStdString(StringReplace(text, "\r\n", "\n", rfReplaceAll)));
  apply_alignment();
}

void TEditAlign::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && exit_on_enter_key_) {
    focusNextChild();
    return;
  }
  // With neither flag set, Enter is swallowed, which keeps typed text on one line.
  if (enter && !multi_line_) return;
  QTextEdit::keyPressEvent(event);
}

void TEditAlign::focusInEvent(QFocusEvent* event) {
  entered_by_mouse_ = event->reason() == Qt::MouseFocusReason;
  QTextEdit::focusInEvent(event);
  if (!entered_by_mouse_ && auto_select_) selectAll();
}

void TEditAlign::mouseReleaseEvent(QMouseEvent* event) {
  QTextEdit::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !entered_by_mouse_) return;
  // Selects only after the release, because the click itself places the cursor; a selection
  // dragged by the person is kept. Clearing the flag lets later clicks position the cursor
  // normally.
  if (auto_select_ && auto_select_on_mouse_enter_ && !textCursor().hasSelection()) {
    selectAll();
    entered_by_mouse_ = false;
  }
}
