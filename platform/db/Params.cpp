/*
 * Holds the values of named SQL parameters and turns SQL text with ":name" references into text
 * with "?" markers. ParseSQL can append the parameters it meets, callers fill them by index or
 * name, and AssignValues carries values from one list to another by name. Names compare without
 * regard to case, through AnsiSameText in FindParam and utf8_fold elsewhere, so the two must agree
 * on which names are equal.
 */
#include "platform/db/Params.h"

#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/db/DB.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Whole numbers are typed ftLargeint whatever their size. A null stays ftUnknown, so a later
// SetValue can still decide the type.
TFieldType TypeOfValue(const TVariant& v) {
  switch (v.Type()) {
    case TVarType::Boolean: return ftBoolean;
    case TVarType::Integer: return ftLargeint;
    case TVarType::Double: return ftFloat;
    case TVarType::Currency: return ftCurrency;
    case TVarType::DateTime: return ftDateTime;
    case TVarType::String: return ftString;
    case TVarType::Bytes: return ftBlob;
    default: return ftUnknown;
  }
}

bool IsNameChar(char c) {
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so a name such as "größe" is taken
  // whole. The cast is needed because isalnum is undefined for negative char values.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

void TParam::Clear() {
  value_ = TVariant();
}

void TParam::SetValue(const TVariant& v) {
  value_ = v;
  if (data_type_ == ftUnknown) data_type_ = TypeOfValue(v);
  bound_ = true;
}

void TParam::Set(TVariant v, TFieldType type) {
  value_ = std::move(v);
  data_type_ = type;
  bound_ = true;
}

// The bound flag travels along with value and data type; name and parameter type stay the target's
// own.
void TParam::AssignValue(const TParam& source) {
  value_ = source.value_;
  data_type_ = source.data_type_;
  bound_ = source.bound_;
}

void TParam::AssignValue(TParam&& source) {
  value_ = std::move(source.value_);
  data_type_ = source.data_type_;
  bound_ = source.bound_;
}

TParam& TParams::operator[](int index) {
  if (index < 0 || index >= Count()) DatabaseError(db::msg::kFieldIndexRange);
  return items_[static_cast<size_t>(index)];
}

const TParam& TParams::operator[](int index) const {
  if (index < 0 || index >= Count()) DatabaseError(db::msg::kFieldIndexRange);
  return items_[static_cast<size_t>(index)];
}

TParam& TParams::CreateParam(TFieldType type, std::string name, TParamType param_type) {
  // Appending may move the whole list, so references and pointers obtained from it earlier may no
  // longer hold.
  items_.emplace_back(std::move(name), type, param_type);
  return items_.back();
}

TParam* TParams::FindParam(std::string_view name) {
  for (TParam& p : items_) {
    if (AnsiSameText(p.Name(), name)) return &p;
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
  TParam* p = FindParam(name);
  if (p == nullptr) DatabaseError(Format(db::msg::kParamNotFound, {name}));
  return *p;
}

namespace {

// The first parameter of each name takes the value, as FindParam finds it;
// looked up along the list, thousands of parameters took seconds.
template <class Sources, class Take>
void assign_by_name(std::vector<TParam>& targets, Sources& sources, const Take& take) {
  // emplace keeps the first entry of a repeated name. The pointers stay good because take changes
  // parameters but not the length of targets. If sources repeats a name, its last value wins.
  std::unordered_map<std::string, TParam*> first;
  for (TParam& p : targets) first.emplace(rtl::utf8_fold(p.Name()), &p);
  for (auto& s : sources) {
    if (const auto found = first.find(rtl::utf8_fold(s.Name())); found != first.end()) take(*found->second, s);
  }
}

}  // namespace

void TParams::AssignValues(const TParams& source) {
  assign_by_name(items_, source.items_, [](TParam& target, const TParam& s) { target.AssignValue(s); });
}

void TParams::AssignValues(TParams&& source) {
  assign_by_name(items_, source.items_, [](TParam& target, TParam& s) { target.AssignValue(std::move(s)); });
}

// With create and an empty list, "a = :id or b = :ID" gives "a = ? or b = ?" and one parameter,
// id, so markers can outnumber parameters.
std::string TParams::ParseSQL(std::string_view sql, bool create) {
  std::string out;
  out.reserve(sql.size());
  // Names known so far, case-folded as FindParam compares them.
  std::unordered_set<std::string> known;
  // Names already listed are not appended again, so parsing the same text twice adds nothing new.
  if (create)
    for (const TParam& p : items_) known.insert(rtl::utf8_fold(p.Name()));
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // Quoted text up to its closing quote; a doubled quote stays inside.
      size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unclosed quote leaves j at the end of the text, and the rest is copied as it stands.
      const size_t end = std::min(j + 1, sql.size());
      out.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    if (c != ':') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out.push_back(':');
      i += 2;
      continue;
    }
    std::string name;
    size_t j = i + 1;
    if (j < sql.size() && sql[j] == '"') {
      const size_t close = sql.find('"', j + 1);
      if (close != std::string_view::npos) {
        name = std::string(sql.substr(j + 1, close - j - 1));
        j = close + 1;
      }
    } else if (j < sql.size() && (IsNameChar(sql[j]) &&
                                  std::isdigit(static_cast<unsigned char>(sql[j])) == 0)) {
      while (j < sql.size() && IsNameChar(sql[j])) ++j;
      name = std::string(sql.substr(i + 1, j - i - 1));
    }
    // No name follows, as in ":=" or ":30": the colon is ordinary text and scanning resumes right
    // after it.
    if (name.empty()) {
      out.push_back(':');
      ++i;
      continue;
    }
    if (create && known.insert(rtl::utf8_fold(name)).second) CreateParam(ftUnknown, name, ptInput);
    out.push_back('?');
    i = j;
  }
  return out;
}
