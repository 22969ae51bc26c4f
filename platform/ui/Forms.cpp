#include "platform/ui/Forms.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Placement.h"

namespace {

TApplication application_object;

// Notices the user bringing a minimised application back (task bar), which
// is the application's restore.
class RestoreWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
      const auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && !widget->isMinimized() && Application->Minimized()) {
        QTimer::singleShot(0, [] { Application->Restore(); });
      }
    }
    return false;
  }
};

RestoreWatcher& restore_watcher() {
  static RestoreWatcher watcher;
  return watcher;
}
TScreen screen_object;

QString qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The forms whose modal loops run, the innermost last.
std::vector<TForm*>& modal_forms() {
  static std::vector<TForm*> forms;
  return forms;
}

// The window system titles a window without a title after the program; a
// form without a caption keeps its title bar empty with a blank.
constexpr const char* no_caption = " ";

// Brings a window to the front; the offscreen platform has no front.
void to_front(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window.raise();
}

void set_family(QWidget& widget, const char* family) {
  QFont font = widget.font();
  font.setFamily(QString::fromLatin1(family));
  widget.setFont(font);
}

}  // namespace

TApplication* const Application = &application_object;
TScreen* const Screen = &screen_object;

// ---------------------------------------------------------------- TForm

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  Application->forms_.push_back(this);
}

TForm::~TForm() {
  auto& forms = Application->forms_;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (Application->main_form_ == this) Application->main_form_ = nullptr;
  if (key_preview_) qApp->removeEventFilter(this);
  if (modal_loop_ != nullptr) modal_loop_->exit();
  std::erase(modal_forms(), this);
}

void TForm::DetachFromControls() {
  for (QObject* control : findChildren<QObject*>()) {
    control->removeEventFilter(this);
    QObject::disconnect(control, nullptr, this, nullptr);
  }
}

std::string TForm::Name() const { return objectName().toUtf8().toStdString(); }
void TForm::SetName(const std::string& name) { setObjectName(qs(name)); }
std::string TForm::Caption() const {
  const QString title = windowTitle();
  return title == QLatin1String(no_caption) ? std::string() : title.toUtf8().toStdString();
}
void TForm::SetCaption(const std::string& caption) {
  setWindowTitle(caption.empty() ? QString::fromLatin1(no_caption) : qs(caption));
}

int TForm::Left() const { return frameGeometry().x(); }
int TForm::Top() const { return frameGeometry().y(); }
int TForm::Width() const { return frameGeometry().width(); }
int TForm::Height() const { return frameGeometry().height(); }

void TForm::SetLeft(int left) { move(left, Top()); }
void TForm::SetTop(int top) { move(Left(), top); }
void TForm::SetWidth(int width) {
  pending_outer_ = QSize(width, Height());
  ApplyOuterSize();
}

void TForm::SetHeight(int height) {
  pending_outer_ = QSize(Width(), height);
  ApplyOuterSize();
}

void TForm::ApplyOuterSize() {
  if (!pending_outer_.isValid()) return;
  const QSize frame = frameGeometry().size() - size();
  resize(pending_outer_ - frame);
  // The frame is known only once the window is on the screen.
  if (isVisible()) pending_outer_ = QSize();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  move(left, top);
  pending_outer_ = QSize(width, height);
  ApplyOuterSize();
}

void TForm::SetClientSize(int width, int height) {
  pending_outer_ = QSize();
  resize(width, height);
}

void TForm::SetClientBounds(const QRect& bounds) {
  pending_outer_ = QSize();
  setGeometry(bounds);
}

QMargins TForm::FrameMargins() const {
  auto margins = [](const QWidget& w) {
    const QRect outer = w.frameGeometry(), inner = w.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  };
  if (isVisible()) return margins(*this);
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isWindow() && w->frameGeometry() != w->geometry()) return margins(*w);
  }
  return {};
}

void TForm::CenterOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  move(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2);
}

TColor TForm::Color() const { return ui::from_qcolor(palette().color(QPalette::Window)); }
void TForm::SetColor(TColor colour) { ui::set_colour(*this, colour); }

void TForm::ApplyProgramLook() {
  SetColor(ui::program_colour);
  for (TPanel* panel : findChildren<TPanel*>()) {
    panel->SetParentBackground(false);
    panel->SetColor(ui::program_colour);
    set_family(*panel, ui::program_font);
  }
  for (QLabel* label : findChildren<QLabel*>()) set_family(*label, ui::program_font);
  for (QLineEdit* edit : findChildren<QLineEdit*>()) set_family(*edit, ui::program_font);
}

void TForm::SetModalResult(TModalResult result) {
  modal_result_ = result;
  // The modal loop looks at the result once the running handler is done.
  if (modal_loop_ != nullptr && result != mrNone) {
    QTimer::singleShot(0, this, [this] { CheckModalEnd(); });
  }
}

TModalResult TForm::ShowModal() {
  ui::DialogRequest request;
  request.kind = ui::DialogKind::form;
  request.caption = Caption();
  request.text = Name().empty() ? metaObject()->className() : Name();
  request.form = this;
  return ui::run_dialog(request).result;
}

TModalResult TForm::RunModal() {
  modal_result_ = mrNone;
  QEventLoop loop;
  modal_loop_ = &loop;
  modal_forms().push_back(this);
  setWindowModality(Qt::ApplicationModal);
  show();
  to_front(*this);
  activateWindow();
  if (modal_result_ != mrNone) CheckModalEnd();
  // The form may be destroyed while its loop runs (a timer ends the session).
  const QPointer<TForm> alive(this);
  if (modal_loop_ != nullptr) loop.exec();
  if (!alive) return mrCancel;
  std::erase(modal_forms(), this);
  modal_loop_ = nullptr;
  hide();
  setWindowModality(Qt::NonModal);
  return modal_result_;
}

void TForm::CheckModalEnd() {
  if (modal_loop_ == nullptr || modal_result_ == mrNone) return;
  TCloseAction action = CloseQuery() ? caHide : caNone;
  ui::guarded([&] { FormClose(action); });
  if (action == caNone) {
    modal_result_ = mrNone;
    return;
  }
  EndModalLoop(modal_result_);
}

void TForm::EndModalLoop(TModalResult result) {
  modal_result_ = result;
  if (modal_loop_ == nullptr) return;
  QEventLoop* loop = modal_loop_;
  modal_loop_ = nullptr;
  loop->exit();
}

bool TForm::CloseQuery() {
  bool can_close = true;
  ui::guarded([&] { FormCloseQuery(can_close); });
  return can_close;
}

void TForm::Show() {
  BelongToModal();
  show();
  to_front(*this);
}

void TForm::BelongToModal() {
  // The main form and a form with a parent window keep their places.
  if (Application->MainForm() == this || parentWidget() != nullptr || modal_loop_ != nullptr) return;
  TForm* owner = modal_forms().empty() ? nullptr : modal_forms().back();
  // An X11 window manager keeps a window above the one it belongs to only
  // when it is a dialog: a plain framed window is one while it belongs.
  const bool plain = windowType() == Qt::Window && !windowFlags().testFlag(Qt::FramelessWindowHint);
  const bool dialog = owner != nullptr && (plain || owned_dialog_);
  if (dialog != owned_dialog_) {
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | (dialog ? Qt::Dialog : Qt::Window));
    owned_dialog_ = dialog;
  }
  winId();
  if (QWindow* handle = windowHandle()) handle->setTransientParent(owner != nullptr ? owner->windowHandle() : nullptr);
}

void TForm::Hide() { hide(); }

void TForm::Close() {
  if (modal_loop_ != nullptr) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  ui::guarded([&] { FormClose(action); });
  switch (action) {
    case caNone: return;
    case caHide: hide(); break;
    case caMinimize: showMinimized(); break;
    case caFree:
      hide();
      deleteLater();
      break;
  }
  // Closing the main window ends the program.
  if (Application->MainForm() == this && action != caMinimize) Application->Terminate();
}

void TForm::OnMessage(unsigned message, std::function<void(TMessage&)> handler) {
  handlers_[message] = std::move(handler);
}

void TForm::SetKeyPreview(bool preview) {
  if (preview == key_preview_) return;
  key_preview_ = preview;
  if (preview) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

void TForm::Dispatch(TMessage& message) {
  const auto it = handlers_.find(message.Msg);
  if (it == handlers_.end()) {
    ui::guarded([&] { DefaultHandler(message); });
    return;
  }
  // Copy: the handler may replace itself.
  const auto handler = it->second;
  ui::guarded([&] { handler(message); });
}

bool TForm::event(QEvent* event) {
  if (event->type() == ui::WindowMessageEvent::type()) {
    Dispatch(static_cast<ui::WindowMessageEvent*>(event)->message());
    return true;
  }
  if (event->type() == QEvent::WindowActivate) ui::guarded([&] { FormActivate(); });
  return QWidget::event(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != this) return false;
  // A key the focused control leaves alone travels up to its parents; the
  // form sees it once, when it reaches the focused control.
  const QWidget* focused = QApplication::focusWidget();
  if (widget != (focused != nullptr ? focused : this)) return false;
  auto* key_event = static_cast<QKeyEvent*>(event);
  int key = key_event->key();
  ui::guarded([&] { FormKeyDown(key, key_event->modifiers()); });
  return key == 0;
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ApplyOuterSize();
  if (event->spontaneous()) return;
  // Before the window system maps the form: where FormShow finds it (and
  // places windows over it), and again after FormShow, which may size it.
  ui::keep_on_screen(*this);
  ui::guarded([&] { FormShow(); });
  if (isVisible()) ui::keep_on_screen(*this);
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) ui::guarded([&] { FormHide(); });
}

void TForm::closeEvent(QCloseEvent* event) {
  event->ignore();
  // The window manager's close (close box, Alt+F4) is the person's; a
  // close the program asks for takes the road of Close().
  if (event->spontaneous()) {
    CancelByUser(false);
  } else {
    Close();
  }
}

void TForm::keyPressEvent(QKeyEvent* event) {
  // Only an Escape that no control of the form took arrives here.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      (cancel_button_ != nullptr || (Modal() && escape_closes_))) {
    event->accept();
    CancelByUser(true);
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm::SetCancelButton(QAbstractButton* button) { cancel_button_ = button; }

void TForm::CancelByUser(bool escape) {
  if (cancel_button_ == nullptr) {
    if (!escape || Modal()) Close();
    return;
  }
  if (cancel_button_->isVisible() && cancel_button_->isEnabled()) cancel_button_->click();
}

void TForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ui::guarded([&] { FormResize(); });
}

// ---------------------------------------------------------- TApplication

void TApplication::Initialize() {
  // The faces the forms name, mapped to the metric-compatible free faces.
  QFont::insertSubstitution("Arial", "Liberation Sans");
  QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
  // Every control speaks in the program's face. The platform's default
  // sans face draws the marks of capital umlauts above its ascent, where
  // a one-line label, button or message cuts them off: "Überweisungen"
  // read "Uberweisungen".
  QFont controls = QApplication::font();
  controls.setFamily(QString::fromLatin1(ui::program_font));
  QApplication::setFont(controls);
  // Errors a dataset may not pass on are shown like those of a handler.
  db::set_exception_handler([this](const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e) == nullptr) MessageDlg(e.what(), mtError, mbOK);
  });
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Run() {
  if (!terminated_) QApplication::exec();
  quit_pending_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  quit_pending_ = true;
  QCoreApplication::quit();
}

TForm* TApplication::FindForm(const std::string& name) const {
  for (TForm* form : forms_) {
    if (form->Name() == name) return form;
  }
  return nullptr;
}

void TApplication::HandleException(std::exception_ptr error) {
  ui::note_failure(error);
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    // silent by design
  } catch (const std::exception& e) {
    MessageDlg(ErrorText ? ErrorText(e) : std::string(e.what()), mtError, mbOK);
  } catch (...) {
    MessageDlg("Unbekannter Fehler", mtError, mbOK);
  }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  return ::MessageBox(text, caption, flags);
}

void TApplication::Minimize() {
  minimized_ = true;
  qApp->installEventFilter(&restore_watcher());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) window->showMinimized();
  }
}

void TApplication::Restore() {
  if (!minimized_) return;
  minimized_ = false;
  qApp->removeEventFilter(&restore_watcher());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isMinimized()) window->showNormal();
  }
  if (OnRestore) ui::guarded(OnRestore);
}

// --------------------------------------------------------------- TScreen

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  if (cursor == crHourGlass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  cursor_ = cursor;
}

int TScreen::Width() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int TScreen::Height() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

namespace ui {

void guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    Application->HandleException(std::current_exception());
  }
}

HourglassCursor::HourglassCursor() : previous_(Screen->Cursor()) {
  Screen->SetCursor(crHourGlass);
}

HourglassCursor::~HourglassCursor() { Screen->SetCursor(previous_); }

QRect fit_on_screen(QRect client, const QMargins& frame, const QRect& area) {
  const QRect room = area.marginsRemoved(frame);
  if (room.isEmpty()) return client;
  client.setWidth(std::min(client.width(), room.width()));
  client.setHeight(std::min(client.height(), room.height()));
  client.moveLeft(std::clamp(client.left(), room.left(), room.right() - client.width() + 1));
  client.moveTop(std::clamp(client.top(), room.top(), room.bottom() - client.height() + 1));
  return client;
}

QRect available_area(const QPoint& at) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace ui
