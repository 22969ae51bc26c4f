#pragma once
// The engine's one exception class and its constant string tables.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"


class EVDRException : public Exception {
 public:
  EVDRException(int32_t NativeErrorCode, const std::string& ErrorMsg);
  // ErrorMsg is formatted with Args; arguments that do not fit its
  // placeholders leave the text unformatted and flagged, never a failure.
  EVDRException(int32_t NativeErrorCode, const std::string& ErrorMsg, std::initializer_list<rtl::format_arg> Args);
  template <class... A>
    requires(sizeof...(A) > 0)
  EVDRException(int32_t NativeErrorCode, const std::string& ErrorMsg, const A&... Args)
      : EVDRException(NativeErrorCode, ErrorMsg, {rtl::format_arg(Args)...}) {}

  int32_t NativeError() const noexcept { return FNativeError; }

 private:
  int32_t FNativeError;
};

// Names of the page types of a database file, indexed by page type.
inline constexpr std::array<std::string_view, 13> VDRPageTypeNames = {
    "Unknown Page",           "Empty Page",          "EAM Page",           "PFS Page",
    "FileSystemDirectory Page", "ActiveSessionList Page", "TableList Page",  "TableLocks Page",
    "TableMetaData Page",     "TableMostUpdated Page", "TableRecord Page",  "TableBlob Page",
    "TableIndex Page"};

// The SQL reserved words in the lexer's order.
extern const std::array<std::string_view, 292> VDRReservedWords;
