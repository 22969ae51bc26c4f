#pragma once
// Text the company tables cannot hold: their text fields keep Windows-1252,
// and a character outside it (Cyrillic, an emoji) is stored as "?". The
// imports list the records that lost characters; the party and article
// forms say so before a typed text is stored.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Field.h"

class TDataSet;
class TDBMemo;

namespace masterdata {

// Characters named at most in one note; more are cut off with "…".
inline constexpr size_t gezeigte_zeichen = 20;

// "Zeichen, die nicht gespeichert werden können: " and those characters of
// text, each once; empty when every character can be stored.
std::string zeichenverlust(std::string_view text);

// Whether field keeps its text in the tables' code page.
bool zeichensatzfeld(const TField& field);

// The texts one record writes, for the note on what it lost: set each
// through it, then ask.
class geschriebene_texte {
 public:
  void setze(TField& field, std::string_view text);
  // The note of zeichenverlust on every text set; empty when none lost.
  std::string verlust() const { return zeichenverlust(texte_); }

 private:
  std::string texte_;
};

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
