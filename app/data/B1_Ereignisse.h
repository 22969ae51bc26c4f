#pragma once
// Connecting TB1's display and entry events to the fields they serve.

#include <span>

#include "app/data/B1_.h"

namespace data {

struct text_events {
  TVDRTable TB1::*table;
  const char* field;
  void (TB1::*get)(TField&, std::string&, bool);
  void (TB1::*set)(TField&, const std::string&);
};

// Installs each entry's events (a null member leaves that event unset).
void connect_text_events(TB1& module, std::span<const text_events> entries);

}  // namespace data
