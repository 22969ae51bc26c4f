#pragma once
// The desk calculator "Rechner": four functions, a tape of three lines, a
// memory register and a keyboard interface. A caller hands it a start value
// and reads aktuellergebnis after "OK".

#include <array>
#include <functional>
#include <string>
#include <utility>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>

#include "platform/ui/Forms.h"

class TTR : public TForm {
  Q_OBJECT

 public:
  static constexpr int design_width = 226;
  static constexpr int design_height = 333;

  // Pending operators.
  enum : unsigned char { op_none = 0, op_add = 1, op_subtract = 2, op_multiply = 3, op_divide = 4, op_result = 5 };

  TTR();

  // Clears, takes start as the entry and handle as the target; "OK" is
  // enabled on activation only with a target.
  void updatebereich(QWidget* handle, double start);

  // A tape line as drawn: the sign left, the number right; a line without
  // a sign has only the right part. A subtraction sign is drawn as a hyphen.
  static std::pair<QString, QString> tape_parts(const QString& line);

  double aktuellergebnis = 0;
  double aktuellzahl = 0;
  std::string aktuellzahlstr;
  unsigned char aktuelloperator = op_none;
  std::string aktuelloperatorstr;
  int aktuellzeile = 0;
  double memory = 0;
  bool prozentpressed = false;
  bool wfk = false;
  QWidget* abfragehandle = nullptr;

  QListWidget Tape;
  QLineEdit Ergebnis, Speicher;
  std::array<QPushButton*, 10> Ziffern{};
  QPushButton AllClear, CE, Prozent, Vorzeichen, Geteilt, Mal, Minus, Plus, Gleich, Komma;
  QPushButton MR, MPlus, MMinus, MC;
  QPushButton OK;

  // The operations of the buttons and keys.
  void allclear();
  void ziffer(char digit);
  void komma();
  void rechne(unsigned char op);
  void gleich();
  void prozent();
  void vorzeichen();
  void loeschen_eingabe();
  void speicher_abrufen();
  void speicher_addieren(int sign);
  void speicher_loeschen();

 protected:
  void FormShow() override;
  void FormActivate() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  void build();
  void redraw();
  void commit();
  bool evaluate();
  void read_entry();
  // What a key does; empty for keys the calculator leaves alone.
  std::function<void()> action_for(int key);
};
