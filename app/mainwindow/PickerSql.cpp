/*
 * Turns typed search text into a quoted LIKE pattern and finds a picker's opener through its Tag.
 */
#include "app/mainwindow/PickerSql.h"

#include "app/mainwindow/PickerCaller.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/ui/Forms.h"

namespace mainwindow {

std::string sqlwildcards(std::string_view text) {
  std::string result(text);
  // Typed "Me*r?" becomes "Me%r_"; the length stays the same.
  for (char& c : result) {
    if (c == '*') c = '%';
    else if (c == '?') c = '_';
  }
  return result;
}

std::string like_literal(std::string_view text) { return vdr::sql_string_literal(sqlwildcards(text)); }

picker_caller* caller_of(const TForm& picker) {
  return dynamic_cast<picker_caller*>(picker.TagAs<TForm>());
}

}  // namespace mainwindow
