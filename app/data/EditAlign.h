#pragma once
// A text edit with text alignment, whose Enter key can move on like Tab:
// single-line unless MultiLine is set.

#include <QTextEdit>
#include <string>

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TEditAlign : public QTextEdit {
 public:
  explicit TEditAlign(QWidget* parent = nullptr);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool value) { auto_select_ = value; }
  bool AutoSelectOnMouseEnter() const { return auto_select_on_mouse_enter_; }
  void SetAutoSelectOnMouseEnter(bool value) { auto_select_on_mouse_enter_ = value; }
  bool ExitOnEnterKey() const { return exit_on_enter_key_; }
  // True turns MultiLine off.
  void SetExitOnEnterKey(bool value);
  bool MultiLine() const { return multi_line_; }
  // True turns ExitOnEnterKey off; false joins the lines of the text.
  void SetMultiLine(bool value);
  // Kept for the forms that set it; the styles it chose elsewhere are
  // not needed here.
  bool OldOS() const { return old_os_; }
  void SetOldOS(bool value) { old_os_ = value; }
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);

  // Lines are separated by CR LF.
  std::string Text() const;
  void SetText(const std::string& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void apply_alignment();

  TAlignment alignment_ = taLeftJustify;
  bool auto_select_ = true;
  bool auto_select_on_mouse_enter_ = false;
  bool exit_on_enter_key_ = false;
  bool multi_line_ = false;
  bool old_os_ = false;
  bool word_wrap_ = false;
  bool entered_by_mouse_ = false;
};
