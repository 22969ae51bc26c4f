/*
 * Runs a chain calculator strictly from left to right: an operator or "=" first applies the
 * pending operator to the entry, then starts a new tape line. The entry is held twice, as the text
 * shown on the tape and as the number used to compute, and an empty text means that nothing is
 * entered yet. Buttons and keys lead to the same operations, which change this state and then call
 * redraw. The memory register stands apart and survives a clear.
 */
#include "app/mainwindow/TR_.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Dialogs.h"

namespace {

// The operator signs written in front of an entry on the tape.
const std::string kSignAdd = "+";
const std::string kSignSubtract = "\u00AD";  // soft hyphen: not the minus of a negative number
const std::string kSignMultiply = "x";
const std::string kSignDivide = "\u00F7";
const std::string kSignResult = "=";
constexpr int kTapeLines = 3;
constexpr int kKeyHeight = 34;
constexpr int kKeyWidth = 40;

// Fixed point with the currency's decimals and a decimal comma.
std::string formatted(double value) {
  std::string text = FloatToStrF(value, ffFixed, 18, rtl::format_settings().CurrencyDecimals);
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// Draws sign and number separately, so that the signs line up on the left and the numbers on the
// right. The base paint is not called, so no selection or focus frame appears.
class tape_delegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto [sign, number] = TTR::tape_parts(index.data().toString());
    const QRect cell = option.rect.adjusted(1, 0, -1, 0);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    if (!sign.isEmpty()) painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, sign);
    painter->drawText(cell, Qt::AlignRight | Qt::AlignVCenter, number);
    painter->restore();
  }
};

}  // namespace

TTR::TTR()
    : Tape(this), Ergebnis(this), Speicher(this),
      AllClear(this), CE(this), Prozent(this), Vorzeichen(this), Geteilt(this), Mal(this), Minus(this), Plus(this),
      Gleich(this), Komma(this), MR(this), MPlus(this), MMinus(this), MC(this), OK(this) {
  SetName("TR");
  setWindowTitle("Rechner");
  SetClientSize(design_width, design_height);
  build();
  ApplyProgramLook();
  SetKeyPreview(true);
  wfk = false;
  abfragehandle = nullptr;
  // Gives the tape its blank items; redraw writes into one of them without checking that it
  // exists.
  allclear();
}

void TTR::build() {
  Tape.setGeometry(8, 8, 210, 3 * 19 + 4);
  Tape.setEnabled(false);
  Tape.setItemDelegate(new tape_delegate(&Tape));
  Tape.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (QLineEdit* display : {&Ergebnis, &Speicher}) {
    display->setReadOnly(true);
    display->setAlignment(Qt::AlignRight);
    display->setFocusPolicy(Qt::NoFocus);
  }
  Ergebnis.setGeometry(8, 70, 210, 24);
  Speicher.setGeometry(8, 98, 98, 22);
  int x = 110;
  for (auto [button, caption] : {std::pair{&MR, "R"}, {&MPlus, "+"}, {&MMinus, "-"}, {&MC, "C"}}) {
    button->setText(caption);
    button->setGeometry(x, 98, 26, 22);
    x += 27;
  }
  // Places a key in a raster of 44 by 40 pixels. A span of 2 gives 40 + 44 = 84 pixels, so the key
  // also covers the gap between the two cells.
  const auto key = [](QPushButton& button, const QString& caption, int col, int row, int span = 1) {
    button.setText(caption);
    button.setGeometry(8 + col * 44, 126 + row * 40, kKeyWidth + (span - 1) * 44, kKeyHeight);
    button.setFocusPolicy(Qt::NoFocus);
  };
  key(AllClear, "AC", 0, 0);
  key(CE, "CE", 1, 0);
  key(Prozent, "%", 2, 0);
  key(Vorzeichen, "+/-", 3, 0);
  key(Geteilt, QString::fromUtf8("\u00F7"), 4, 0);
  key(Mal, "X", 3, 1);
  key(Minus, "-", 4, 1);
  key(Plus, "+", 3, 2);
  key(Gleich, "=", 4, 2);
  key(Komma, ",", 3, 3);
  for (int digit = 0; digit <= 9; ++digit) {
    Ziffern[static_cast<size_t>(digit)] = new QPushButton(this);
    QPushButton& button = *Ziffern[static_cast<size_t>(digit)];
    // The digits 1 to 9 fill three columns from the bottom up: 5 gets column 4 % 3 = 1 and row 3 -
    // 4 / 3 = 2, while 7 gets column 0 and row 1.
    if (digit == 0)
      key(button, "0", 0, 4, 2);
    else
      key(button, QString::number(digit), (digit - 1) % 3, 3 - (digit - 1) / 3);
    connect(&button, &QPushButton::clicked, this,
            [this, digit] { ui::guarded([&] { ziffer(static_cast<char>('0' + digit)); }); });
  }
  key(OK, "OK", 2, 4, 3);
  OK.setToolTip(QString::fromUtf8("Ergebnis wird in aufrufwendes Feld übernommen"));
  connect(&OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  const auto on = [this](QPushButton& button, void (TTR::*operation)()) {
    connect(&button, &QPushButton::clicked, this, [this, operation] { ui::guarded([&] { (this->*operation)(); }); });
  };
  on(AllClear, &TTR::allclear);
  on(CE, &TTR::loeschen_eingabe);
  on(Prozent, &TTR::prozent);
  on(Vorzeichen, &TTR::vorzeichen);
  on(Gleich, &TTR::gleich);
  on(Komma, &TTR::komma);
  on(MR, &TTR::speicher_abrufen);
  on(MC, &TTR::speicher_loeschen);
  for (auto [button, op] : {std::pair{&Plus, op_add}, {&Minus, op_subtract}, {&Mal, op_multiply}, {&Geteilt, op_divide}})
    connect(button, &QPushButton::clicked, this, [this, op = op] { ui::guarded([&] { rechne(op); }); });
  connect(&MPlus, &QPushButton::clicked, this, [this] { ui::guarded([&] { speicher_addieren(1); }); });
  connect(&MMinus, &QPushButton::clicked, this, [this] { ui::guarded([&] { speicher_addieren(-1); }); });
}

// "+12,50" gives "+" and "12,50", but "-5" gives no sign and "-5", because a plain hyphen belongs
// to a negative number. A subtraction is stored with the soft hyphen to keep the two apart.
std::pair<QString, QString> TTR::tape_parts(const QString& line) {
  if (line.isEmpty()) return {};
  const QChar first = line.front();
  if (first == ',' || first == '-' || first.isDigit()) return {QString(), line};
  return {first == QChar(0x00AD) ? QString("-") : QString(first), line.mid(1)};
}

void TTR::updatebereich(QWidget* handle, double start) {
  // Has to come first, since it would wipe the start value. The start is only an entry:
  // aktuellergebnis stays 0 until an operator or "=" takes it over.
  allclear();
  aktuellzahl = start;
  aktuellzahlstr = FloatToStr(start);
  abfragehandle = handle;
  redraw();
}

void TTR::allclear() {
  aktuellergebnis = 0;
  aktuellzahl = 0;
  aktuellzahlstr.clear();
  aktuelloperator = op_none;
  aktuelloperatorstr.clear();
  prozentpressed = false;
  Tape.clear();
  for (int line = 0; line < kTapeLines; ++line) Tape.addItem(QString());
  Ergebnis.clear();
  aktuellzeile = 0;
}

void TTR::redraw() {
  Tape.item(aktuellzeile)->setText(QString::fromStdString(aktuelloperatorstr + aktuellzahlstr));
  Ergebnis.setText(QString::fromStdString(formatted(aktuellergebnis)));
}

// Closes the current tape line with the formatted number and moves on. On the last line the index
// goes from 2 to 3, so the top line is dropped, a blank one is added and the index returns to 2.
// takeItem hands over ownership, hence the delete.
void TTR::commit() {
  prozentpressed = false;
  aktuellzahlstr = formatted(aktuellzahl);
  redraw();
  if (++aktuellzeile == kTapeLines) {
    delete Tape.takeItem(0);
    Tape.addItem(QString());
    aktuellzeile = kTapeLines - 1;
  }
}

// Returns false only for a division by zero and then leaves the result alone; the callers clear
// everything. With op_none or op_result the entry replaces the result, which is how a chain
// starts.
bool TTR::evaluate() {
  switch (aktuelloperator) {
    case op_add: aktuellergebnis += aktuellzahl; break;
    case op_subtract: aktuellergebnis -= aktuellzahl; break;
    case op_multiply: aktuellergebnis *= aktuellzahl; break;
    case op_divide:
      if (aktuellzahl == 0) return false;
      aktuellergebnis /= aktuellzahl;
      break;
    default: aktuellergebnis = aktuellzahl; break;
  }
  return true;
}

// The entry's text keeps what was typed even when it reads as no number;
// the value stays as it was and the conversion error is shown.
void TTR::read_entry() { aktuellzahl = StrToFloat(aktuellzahlstr); }

void TTR::ziffer(char digit) {
  // After a percent the entry is computed, not typed, so the next digit clears the calculator and
  // is not entered itself.
  if (prozentpressed) {
    allclear();
    return;
  }
  aktuellzahlstr += digit;
  redraw();
  // Comes after redraw because the conversion can throw: the tape then already shows what was
  // typed.
  read_entry();
}

void TTR::komma() {
  aktuellzahlstr += ',';
  redraw();
  read_entry();
}

// There is no precedence: 2 + 3 x 4 = gives 20. With an empty entry nothing is computed and only
// the operator is exchanged, so 5 + x 3 = gives 15.
void TTR::rechne(unsigned char op) {
  if (!aktuellzahlstr.empty()) {
    if (!evaluate()) {
      allclear();
      return;
    }
    commit();
  }
  // Indexed by the operator; op_result has no sign here, so op must not go beyond op_divide.
  static const std::array<std::string, 5> signs = {"", kSignAdd, kSignSubtract, kSignMultiply, kSignDivide};
  aktuellzahl = 0;
  aktuellzahlstr.clear();
  aktuelloperator = op;
  aktuelloperatorstr = signs[op];
  redraw();
}

void TTR::gleich() {
  if (!aktuellzahlstr.empty()) {
    if (!evaluate()) {
      allclear();
      return;
    }
    commit();
  }
  // The result becomes the entry, so a following operator carries on with it through the default
  // branch of evaluate. The number keeps its full precision; only the text is rounded.
  aktuellzahl = aktuellergebnis;
  aktuellzahlstr = formatted(aktuellergebnis);
  aktuelloperator = op_result;
  aktuelloperatorstr = kSignResult;
  redraw();
}

void TTR::prozent() {
  if (aktuellzahlstr.empty()) return;
  prozentpressed = true;
  // Takes the percentage of the running result: 200 + 10 % turns the entry into 20, and "=" then
  // gives 220. Before the first operator the result is 0, and so is the percentage.
  aktuellzahl = aktuellergebnis * aktuellzahl / 100;
  aktuellzahlstr = formatted(aktuellzahl);
  redraw();
}

void TTR::vorzeichen() {
  aktuellzahl = -aktuellzahl;
  aktuellzahlstr = FloatToStr(aktuellzahl);
  redraw();
}

// Works in two steps: the first call removes the entry, the next one the pending operator. Without
// an operator, a number typed afterwards replaces the running result.
void TTR::loeschen_eingabe() {
  if (!aktuellzahlstr.empty()) {
    aktuellzahl = 0;
    aktuellzahlstr.clear();
  } else {
    aktuelloperator = op_none;
    aktuelloperatorstr.clear();
  }
  redraw();
}

// Replaces the entry but keeps the pending operator, so 5 + followed by a recall adds the memory.
void TTR::speicher_abrufen() {
  aktuellzahl = memory;
  aktuellzahlstr = FloatToStr(memory);
  redraw();
}

// Takes the running result, not the entry: a typed number counts only once an operator or "=" has
// applied it. sign is 1 or -1.
void TTR::speicher_addieren(int sign) {
  memory += sign * aktuellergebnis;
  Speicher.setText(QString::fromStdString(formatted(memory)));
}

void TTR::speicher_loeschen() {
  memory = 0;
  Speicher.setText(QString::fromStdString(formatted(memory)));
}

void TTR::FormShow() {
  Ergebnis.setText(QString::fromStdString(formatted(aktuellergebnis)));
  OK.setEnabled(abfragehandle != nullptr);
}

// updatebereich does not touch the button, so a target set while the window is already open shows
// its effect here.
void TTR::FormActivate() { OK.setEnabled(abfragehandle != nullptr); }

std::function<void()> TTR::action_for(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return [this, key] { ziffer(static_cast<char>('0' + (key - Qt::Key_0))); };
  switch (key) {
    case Qt::Key_C: return [this] { wfk ? speicher_loeschen() : allclear(); };
    case Qt::Key_Comma:
    case Qt::Key_Period: return [this] { komma(); };
    case Qt::Key_Plus: return [this] { wfk ? speicher_addieren(1) : rechne(op_add); };
    case Qt::Key_Minus: return [this] { wfk ? speicher_addieren(-1) : rechne(op_subtract); };
    case Qt::Key_Asterisk:
    case Qt::Key_X: return [this] { rechne(op_multiply); };
    case Qt::Key_Slash: return [this] { rechne(op_divide); };
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Equal: return [this] { gleich(); };
    case Qt::Key_Percent: return [this] { prozent(); };
    case Qt::Key_V: return [this] { vorzeichen(); };
    case Qt::Key_Backspace: return [this] { loeschen_eingabe(); };
    case Qt::Key_R: return [this] { speicher_abrufen(); };
    // Does nothing by itself but is not empty, so FormKeyDown treats the key as handled and sets
    // wfk.
    case Qt::Key_M: return [] {};
    default: return {};
  }
}

void TTR::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  // Shift is let through, as some layouts need it for "+", "%" or "=".
  if (shift & (Qt::ControlModifier | Qt::AltModifier)) return;
  const std::function<void()> action = action_for(key);
  if (!action) return;
  // A key whose entry reads as no number has still been handled.
  ui::guarded(action);
  // Set only after the action, which must still see whether the key before it was M: M then "+"
  // adds to the memory. Any other handled key ends this state; an unhandled one has returned
  // earlier and leaves it.
  wfk = key == Qt::Key_M;
  key = 0;
}
