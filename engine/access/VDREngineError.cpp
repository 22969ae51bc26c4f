/*
 * Turns the numeric result of a record operation into an exception: Check lets 0 pass and hands
 * other codes to DbiError, which throws an EVDREngineError whose text is looked up from the code.
 */
#include "engine/access/VDREngineError.h"

#include <array>
#include <string_view>

namespace {

// Texts of the codes -1 .. -13; -8 takes the cursor's own text.
constexpr std::array<std::string_view, 13> kRecordErrorTexts = {
    "Error adding record",
    "Error updating record",
    "Error deleting record",
    "Error updating record - record was modified by another process",
    "Error deleting record - record was modified by another process",
    "Error updating record - record was deleted by another process",
    "Error deleting record - record was deleted by another process",
    "",
    "Cannot update record in temporary mode",
    "Cannot delete record in temporary mode",
    "Cannot cancel operation in temporary mode",
    "Record is locked",
    "Table is locked",
};

std::string record_error_text(int32_t code, const std::string& passed) {
  if (code == -8) return passed;
  // Code -1 is entry 0, so -3 gives entry 2, "Error deleting record". Codes outside the table get
  // an empty text, and the message then shows only the number.
  if (code <= -1 && code >= -static_cast<int32_t>(kRecordErrorTexts.size()))
    return std::string(kRecordErrorTexts[static_cast<size_t>(-code - 1)]);
  return {};
}

}  // namespace

EVDREngineError::EVDREngineError(int32_t ErrorCode, const std::string& ErrMessage)
    : EDatabaseError(std::string()), FErrorCode(ErrorCode), FErrorMessage(record_error_text(ErrorCode, ErrMessage)) {
  // Set in the body because it is built from both members, which are initialised after the base
  // class.
  SetMessage("Vandrel Engine Error # " + std::to_string(FErrorCode) + " " + FErrorMessage);
}

void DbiError(int32_t ErrorCode, const std::string& ErrorMessage) { throw EVDREngineError(ErrorCode, ErrorMessage); }

void Check(int32_t ErrorCode, const std::string& ErrorMessage) {
  if (ErrorCode != 0) DbiError(ErrorCode, ErrorMessage);
}
