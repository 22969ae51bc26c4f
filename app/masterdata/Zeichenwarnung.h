#pragma once
// The warning the party and article forms give before a typed text goes
// into a field of the company tables that cannot hold all its characters.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Field.h"

class TDataSet;
class TDBMemo;

namespace masterdata {

// While it lives, a text entered into a code-page field of the tables (an
// edit, a combo box or a grid cell: the field's entry event) or into one of
// the memos is told in a warning before it goes into the field, and is then
// stored as the tables can hold it. The tables' entry events in place
// before still run; they are given back when it ends.
class zeichenwarnung {
 public:
  zeichenwarnung(std::initializer_list<TDataSet*> tables, std::initializer_list<TDBMemo*> memos);
  ~zeichenwarnung();
  zeichenwarnung(const zeichenwarnung&) = delete;
  zeichenwarnung& operator=(const zeichenwarnung&) = delete;

  // The warning for an entered text; nothing when it can be stored whole.
  static void warne(std::string_view text);

 private:
  struct feld {
    TDataSet* table;
    std::string name;
    TField* field;
    TField::TFieldSetTextEvent vorher;
  };
  struct memo {
    TDBMemo* control;
    std::function<void()> vorher;
  };
  std::vector<feld> felder_;
  std::vector<memo> memos_;
};

}  // namespace masterdata
