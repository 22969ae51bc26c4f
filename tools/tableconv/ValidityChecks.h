#pragma once
// The validity checks of a Paradox field as texts for the engine's field
// definitions.

#include <cstdint>
#include <string>

#include "platform/paradox/ValidityFile.h"

class TParadoxTable;

// The validity check of one Paradox field.
struct TVChk {
  bool Required = false;
  bool HasDefault = false;
  bool HasMin = false;
  bool HasMax = false;
  std::string DefValue;
  std::string MinValue;
  std::string MaxValue;
};

// A raw logical value of the given logical type as text: "TODAY" and "NOW"
// for the current date and time, dates as month/day/year, times with AM
// or PM; empty for a type without text.
std::string ValidityValueText(const paradox::ValueBuffer& raw, int logical_type);

// A text of ValidityValueText in the form the engine reads for a field of
// the logical type: dates and times as "2014-05-07" and "13:05:00", today
// and now as the engine's own CURRENT_DATE, CURRENT_TIME and NOW, numbers
// with a decimal point; other texts as they are. A text that does not
// parse stays as it is, and the engine reports it.
std::string EngineCheckText(const std::string& text, int logical_type);

// Fills check from the table's validity check of the field at position
// field (0-based); false when the field has none. ParadoxError when the
// table's checks cannot be read.
bool ReadValidityCheck(const TParadoxTable& table, int field, TVChk& check);
