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

// Fills check from the table's validity check of the field at position
// field (0-based); false when the field has none. ParadoxError when the
// table's checks cannot be read.
bool ReadValidityCheck(const TParadoxTable& table, int field, TVChk& check);
