// Form base, application object and screen object of the window layer.
//
// A form is a top-level Qt widget with the life the system's forms expect:
// ShowModal returns a modal result, setting ModalResult ends the modal loop
// after the running handler returns, closing asks FormCloseQuery and then
// FormClose, and window messages posted to it reach the handlers registered
// with OnMessage.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"

class QAbstractButton;
class QEventLoop;

namespace ui {
namespace test {
void clear_quit_request();
}

// Runs fn and hands an exception to the application's handler, as the
// message loop does for every event handler of the system's forms.
void guarded(const std::function<void()>& fn);

}  // namespace ui

class TForm : public QWidget {
  Q_OBJECT

 public:
  // A form is a window of its own; a parent keeps it above that window and
  // deletes it with itself, so a form owned elsewhere takes no parent.
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  std::string Name() const;
  void SetName(const std::string& name);
  std::string Caption() const;
  // An empty caption leaves the title bar empty, not the program's name.
  void SetCaption(const std::string& caption);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }
  template <class T>
  T* TagAs() const { return reinterpret_cast<T*>(tag_); }

  // Outer geometry (frame included) and client area, in pixels.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  int ClientWidth() const { return width(); }
  int ClientHeight() const { return height(); }
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  void SetBounds(int left, int top, int width, int height);
  void SetClientSize(int width, int height);
  // The client area in screen coordinates, without the window manager's
  // frame: what the geometry store keeps, so that a window reopens at the
  // size it was closed at whatever frame the window manager adds.
  QRect ClientBounds() const { return geometry(); }
  void SetClientBounds(const QRect& bounds);
  // The window manager's frame around the client area; before the window
  // was first shown, the frame of another shown window of the program.
  QMargins FrameMargins() const;
  void CenterOnScreen();

  TColor Color() const;
  void SetColor(TColor colour);
  // Paints the form and its panels in the program colour, with the
  // program font on panels, labels and edits.
  void ApplyProgramLook();

  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult result);
  // Goes through the dialog service, so that tests can script the form.
  TModalResult ShowModal();
  // The modal loop itself; the dialog service calls it.
  TModalResult RunModal();
  bool Modal() const { return modal_loop_ != nullptr; }
  // Ends the modal loop without asking the form; for the dialog service.
  void EndModalLoop(TModalResult result);

  // Shows the form without modality. Shown while another form's modal loop
  // runs, it belongs to that form's window, as the program's forms expect
  // of a window opened from inside a modal one: it takes mouse and keys
  // beside it, which the loop keeps from every other window, and the window
  // manager keeps it above it.
  void Show();
  void Hide();
  // Asks FormCloseQuery, then hides or frees the form as FormClose says;
  // a main form that closes ends the program (Application->Terminate).
  void Close();
  // The form's own cancel: the window manager's close (title bar, Alt+F4)
  // and an Escape no control took press it, so that they ask and do what
  // it does; while it is disabled or hidden they do nothing. A form
  // without one is closed as by Close(), by Escape only while modal.
  void SetCancelButton(QAbstractButton* button);
  // Whether an Escape no control took closes the form while it is modal
  // and has no cancel button, as a dialog's Escape does. A window shown
  // modally that is no dialog (the main window of a session) turns it off;
  // its close box still closes it.
  void SetEscapeCloses(bool closes) { escape_closes_ = closes; }
  bool Visible() const { return isVisible(); }

  // Window messages handled by this form. A message without handler is
  // passed to DefaultHandler.
  void OnMessage(unsigned message, std::function<void(TMessage&)> handler);
  // With key preview on, FormKeyDown sees every key before the focused
  // control; setting Key to 0 swallows it.
  void SetKeyPreview(bool preview);
  bool KeyPreview() const { return key_preview_; }

 protected:
  virtual void FormCreate() {}
  virtual void FormShow() {}
  virtual void FormHide() {}
  virtual void FormActivate() {}
  virtual void FormResize() {}
  virtual void FormCloseQuery(bool& can_close) { (void)can_close; }
  virtual void FormClose(TCloseAction& action) { (void)action; }
  virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    (void)key;
    (void)shift;
  }
  virtual void DefaultHandler(TMessage& message) { (void)message; }

  // Controls torn down with a form still send it events (focus, resize) and
  // signals (a tab page removed); a form whose handlers reach its controls
  // calls this first in its destructor, so none of them runs on a form
  // whose members are half gone.
  void DetachFromControls();

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  template <class T, class... Args>
  friend std::unique_ptr<T> CreateForm(Args&&... args);

  bool CloseQuery();
  void CheckModalEnd();
  // The form becomes a window of the innermost running modal form, or of
  // none when no modal loop runs.
  void BelongToModal();
  // A close the person asked for, by the window manager or by Escape.
  void CancelByUser(bool escape);
  void Dispatch(TMessage& message);

  void ApplyOuterSize();

  std::intptr_t tag_ = 0;
  // Outer size asked for before the window had a frame to measure.
  QSize pending_outer_;
  TModalResult modal_result_ = mrNone;
  QEventLoop* modal_loop_ = nullptr;
  bool key_preview_ = false;
  // A plain window made a dialog while it belongs to a modal form.
  bool owned_dialog_ = false;
  QPointer<QAbstractButton> cancel_button_;
  bool escape_closes_ = true;
  std::map<unsigned, std::function<void(TMessage&)>> handlers_;
};

// Creates a form and runs its FormCreate once the whole object exists.
template <class T, class... Args>
std::unique_ptr<T> CreateForm(Args&&... args) {
  auto form = std::make_unique<T>(std::forward<Args>(args)...);
  ui::guarded([&] { static_cast<TForm&>(*form).FormCreate(); });
  return form;
}

class TApplication {
 public:
  // Font substitutions for the faces the forms name; call once after the
  // QApplication exists.
  void Initialize();
  void ProcessMessages();
  // The message loop of the program, until Terminate.
  void Run();
  // Asks the program to end: the message loop ends when it runs next, and
  // until it has, every dialog ends at once as cancelled (QuitPending).
  void Terminate();
  bool Terminated() const { return terminated_; }
  // A quit asked for that no message loop has taken yet.
  bool QuitPending() const { return quit_pending_; }
  // Shows an exception the way the message loop does: EAbort silently,
  // anything else in an error box.
  void HandleException(std::exception_ptr error);
  // The text an error box shows for an error; its own text when unset.
  std::function<std::string(const std::exception&)> ErrorText;

  // The application goes to the background (all its windows minimised);
  // Restore brings it back and runs OnRestore.
  void Minimize();
  void Restore();
  bool Minimized() const { return minimized_; }
  std::function<void()> OnRestore;

  // A message box with the application's own caption and flags (MB_...).
  int MessageBox(const std::string& text, const std::string& caption, int flags);

  std::string Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  TForm* MainForm() const { return main_form_; }
  void SetMainForm(TForm* form) { main_form_ = form; }
  // Every form that exists, in creation order.
  const std::vector<TForm*>& Forms() const { return forms_; }
  // The first existing form of that name, or nullptr.
  TForm* FindForm(const std::string& name) const;

 private:
  friend class TForm;
  friend void ui::test::clear_quit_request();
  std::string title_ = "ZR45";
  TForm* main_form_ = nullptr;
  bool minimized_ = false;
  bool terminated_ = false;
  bool quit_pending_ = false;
  std::vector<TForm*> forms_;
};

extern TApplication* const Application;

class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  // crHourGlass shows the busy cursor over every window until the cursor
  // is set back to crDefault.
  void SetCursor(TCursor cursor);
  int Width() const;
  int Height() const;

 private:
  TCursor cursor_ = crDefault;
};

extern TScreen* const Screen;

namespace ui {

// The hourglass for the duration of a long piece of work.
class HourglassCursor {
 public:
  HourglassCursor();
  ~HourglassCursor();
  HourglassCursor(const HourglassCursor&) = delete;
  HourglassCursor& operator=(const HourglassCursor&) = delete;

 private:
  TCursor previous_;
};

// The client area moved and, where it must be, shrunk so that the window
// with its frame lies inside area.
QRect fit_on_screen(QRect client, const QMargins& frame, const QRect& area);
// The screen area free of panels and docks of the screen that holds the
// point, or of the primary screen.
QRect available_area(const QPoint& at);

}  // namespace ui
