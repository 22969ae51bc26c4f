/*
 * Keeps ordered lists of strings and converts them to and from line text, delimited text,
 * "name=value" pairs, streams and files. TStrings builds these conversions on basic operations
 * such as Count, Get, Add, Insert and Delete, and TStringList supplies them over a vector,
 * replacing some inherited methods with faster ones. All text comparison goes through the virtual
 * CompareStrings, and a sorted list depends on its items being in that order, because Add and
 * IndexOf use a binary search. BeginUpdate and EndUpdate nest by a counter, so a batch of changes
 * is announced once, at its outer ends.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>

#include "platform/rtl/Stream.h"
#include "platform/rtl/Strings.h"

namespace {

// Tells whether an item would be split or misread if written bare. "a b" needs quotes when not
// strict, because a blank separates items then, but not when strict. The cast keeps UTF-8 bytes
// above 127 from counting as negative, and so as blanks, where char is signed.
bool needs_quotes(std::string_view s, char delimiter, char quote, bool strict) {
  for (char c : s) {
    if (c == delimiter || c == quote || (!strict && static_cast<unsigned char>(c) <= ' ')) return true;
  }
  return false;
}

// NUL is left out: the parser takes it as part of an item, not as a gap between items.
bool is_blank(char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// ---- TStrings ----

void TStrings::Put(int index, const std::string& s) {
  // The bracket makes the deletion and insertion one change to an observer. The catch closes it on
  // failure too; otherwise the counter would stay raised and later changes would go unannounced.
  BeginUpdate();
  try {
    Delete(index);
    Insert(index, s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::Add(const std::string& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i) {
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
  EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
  // Without this test, assigning a list to itself would clear the source before it is copied.
  if (&other == this) return;
  BeginUpdate();
  Clear();
  Delimiter = other.Delimiter;
  QuoteChar = other.QuoteChar;
  NameValueSeparator = other.NameValueSeparator;
  StrictDelimiter = other.StrictDelimiter;
  for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
  EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    if (Get(i) != other.Get(i)) return false;
  }
  return true;
}

void TStrings::Exchange(int index1, int index2) {
  // Both strings are copied before the first Put overwrites one of them.
  std::string a = Get(index1);
  std::string b = Get(index2);
  BeginUpdate();
  Put(index1, b);
  Put(index2, a);
  EndUpdate();
}

void TStrings::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  std::string s = Get(cur_index);
  BeginUpdate();
  Delete(cur_index);
  // The new index counts in the list without the moved string: moving 0 to 2 in A, B, C leaves B,
  // C after the deletion and gives B, C, A.
  Insert(new_index, s);
  EndUpdate();
}

std::string TStrings::Names(int index) const {
  std::string s = Get(index);
  // The first separator divides the line, so "a=b=c" has the name "a" and the value "b=c". A line
  // without a separator has an empty name.
  size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string s = Get(i);
    size_t p = s.find(NameValueSeparator);
    if (p != std::string::npos && CompareStrings(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, const std::string& value) {
  int i = IndexOfName(name);
  // Setting an empty value removes the line, or does nothing when the name is absent; "name=" is
  // not stored.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + NameValueSeparator + value;
  if (i < 0) {
    Add(line);
  } else {
    Put(i, line);
  }
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string s = Get(index);
  size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, const std::string& value) {
  // As in SetValue, an empty value deletes the line, and the lines after it move down by one
  // index.
  if (value.empty()) {
    Delete(index);
    return;
  }
  std::string s = Get(index);
  size_t p = s.find(NameValueSeparator);
  std::string name = p == std::string::npos ? std::string() : s.substr(0, p);
  Put(index, name + NameValueSeparator + value);
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    out += "\r\n";
  }
  return out;
}

namespace {

// Calls line for each line of text. A line ends at its LF or at a CR before
// it. Both are found with a search of the library's (most texts are one
// line): the LF in the rest, the CR only within the line, so that no search
// runs over the whole text again for each line.
template <class F>
void for_each_line(std::string_view text, F&& line) {
  size_t i = 0;
  while (i < text.size()) {
    // Without a further LF, find returns npos, which min turns into the end of the text.
    const size_t lf = std::min(text.find('\n', i), text.size());
    const size_t cr = text.substr(i, lf - i).find('\r');
    const size_t end = cr == std::string_view::npos ? lf : i + cr;
    line(text.substr(i, end - i));
    i = end;
    // A CR LF pair is skipped as one line end and a lone CR or LF as one each. "a\r\n\nb\n" gives
    // "a", "" and "b"; the final line end adds no empty line.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

}  // namespace

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  for_each_line(text, [this](std::string_view line) { Add(std::string(line)); });
  EndUpdate();
}

std::string TStrings::CommaText() const { return delimited_text(',', '"', false); }

void TStrings::SetCommaText(std::string_view text) { set_delimited_text(text, ',', '"', false); }

std::string TStrings::DelimitedText() const {
  return delimited_text(Delimiter, QuoteChar, StrictDelimiter);
}

void TStrings::SetDelimitedText(std::string_view text) {
  set_delimited_text(text, Delimiter, QuoteChar, StrictDelimiter);
}

std::string TStrings::delimited_text(char delimiter, char quote, bool strict) const {
  // One empty string would otherwise come out as empty text, which reads back as a list with no
  // items. The two quotes read back as one empty item.
  if (Count() == 1 && Get(0).empty()) return std::string(2, quote);
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) out.push_back(delimiter);
    std::string s = Get(i);
    out += needs_quotes(s, delimiter, quote, strict) ? AnsiQuotedStr(s, quote) : s;
  }
  return out;
}

void TStrings::set_delimited_text(std::string_view text, char delimiter, char quote, bool strict) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  const size_t n = text.size();
  auto skip_blanks = [&] {
    if (!strict) {
      while (i < n && is_blank(text[i])) ++i;
    }
  };
  skip_blanks();
  while (i < n) {
    std::string item;
    if (text[i] == quote) {
      // Quoted: a doubled quote stands for one; the item ends at a single quote.
      ++i;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            item.push_back(quote);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(text[i++]);
      }
    } else {
      // Unquoted text runs to the delimiter or, when not strict, to a blank: "a b,c" gives three
      // items, but strict mode gives "a b" and "c".
      size_t start = i;
      while (i < n && text[i] != delimiter && (strict || !is_blank(text[i]))) ++i;
      item.assign(text.substr(start, i - start));
    }
    Add(item);
    skip_blanks();
    // The delimiter is optional here: without one the loop simply starts the next item, which is
    // how blanks alone can separate items.
    if (i < n && text[i] == delimiter) {
      ++i;
      if (i == n) Add(std::string());  // a final delimiter ends with an empty item
      skip_blanks();
    }
  }
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Only the step from 0 to 1 is reported; nested calls just count.
  if (update_count_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // A surplus EndUpdate is ignored, so the counter cannot go below zero.
  if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return AnsiCompareText(a, b);
}

void TStrings::IndexError(int index) const {
  throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStrings::LoadFromFile(const std::string& file_name) {
  TFileStream stream(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStrings::SaveToFile(const std::string& file_name) const {
  TFileStream stream(file_name, fmCreate);
  SaveToStream(stream);
}

void TStrings::LoadFromStream(TStream& stream) {
  // Loading starts at the stream's current position, not its beginning, and takes everything up to
  // the end.
  int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  SetText(bytes);
}

void TStrings::SaveToStream(TStream& stream) const {
  std::string text = Text();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// ---- TStringList ----

void TStringList::check_index(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
}

std::string TStringList::Text() const {
  std::string out;
  WriteText(out);
  return out;
}

void TStringList::WriteText(std::string& out) const {
  // The strings are at hand: the text is sized once and no line copied apart.
  size_t size = 0;
  // Each line needs two more bytes for its CR LF: "a" and "bc" take 3 + 4 = 7.
  for (const std::string& item : items_) size += item.size() + 2;
  out.clear();
  out.reserve(size);
  for (const std::string& item : items_) {
    out += item;
    out += "\r\n";
  }
}

// An unsorted list takes the lines into the strings it holds: a text set
// again and again in much the same shape (a query's statement) then needs no
// new memory. A sorted list places each line as Add does.
void TStringList::SetText(std::string_view text) {
  if (sorted_) {
    TStrings::SetText(text);
    return;
  }
  BeginUpdate();
  const bool had_lines = !items_.empty();
  // Counts the lines taken so far and is also the index of the next string to reuse. With three
  // strings held and two lines in the text, the first two are overwritten and the third is erased
  // below.
  size_t count = 0;
  for_each_line(text, [this, &count](std::string_view line) {
    if (count < items_.size())
      items_[count].assign(line);
    else
      items_.emplace_back(line);
    ++count;
  });
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(count), items_.end());
  // The lines are changed directly, without changed(), so the stamp is raised here, once for the
  // whole text. It stays as it was when an empty list is set to empty text.
  if (had_lines || count > 0) ++change_stamp_;
  EndUpdate();
}

std::string TStringList::Get(int index) const {
  check_index(index);
  return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& s) {
  // The order of a sorted list decides where a string stands, so a caller may not place one by
  // index.
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  check_index(index);
  changing();
  items_[static_cast<size_t>(index)] = s;
  changed();
}

void TStringList::Insert(int index, const std::string& s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) IndexError(index);
  insert_item(index, s);
}

// Makes no check of its own: Insert has checked the index, and Add passes the end or the place
// found by Find. That lets Add fill a sorted list, which Insert refuses to do.
void TStringList::insert_item(int index, const std::string& s) {
  changing();
  items_.insert(items_.begin() + index, s);
  changed();
}

void TStringList::Delete(int index) {
  check_index(index);
  changing();
  items_.erase(items_.begin() + index);
  changed();
}

void TStringList::Clear() {
  // Clearing an empty list is no change: no event fires and the stamp stays.
  if (items_.empty()) return;
  changing();
  items_.clear();
  changed();
}

int TStringList::Add(const std::string& s) {
  if (!sorted_) {
    insert_item(Count(), s);
    return Count() - 1;
  }
  int index;
  // Find sets index even when it finds nothing; it is then the place that keeps the order. An
  // accepted duplicate goes in ahead of its equals.
  if (Find(s, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  insert_item(index, s);
  return index;
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
  check_index(index1);
  check_index(index2);
  changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  changed();
}

// Needs the items in CompareStrings order. Looking for "e" in b, d, f: mid 1 is "d", so lo becomes
// 2; mid 2 is "f", so hi becomes 2. The result is false with index 2, the place to insert "e".
bool TStringList::Find(std::string_view s, int& index) const {
  // Lower bound; with duplicates accepted the first equal one is found.
  int lo = 0;
  int hi = Count();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (CompareStrings(items_[static_cast<size_t>(mid)], s) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  index = lo;
  return lo < Count() && CompareStrings(items_[static_cast<size_t>(lo)], s) == 0;
}

void TStringList::Sort() {
  // Sorting by CompareStrings gives the same order that Find relies on.
  CustomSort([](const TStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[static_cast<size_t>(a)], list.items_[static_cast<size_t>(b)]);
  });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  if (Count() < 2) return;
  changing();
  // Sort positions, then rearrange, so that compare sees the list unchanged.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // The stable sort keeps strings that compare equal, such as "A" and "a" when case is ignored, in
  // their former order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<std::string> sorted;
  sorted.reserve(items_.size());
  // Moving the strings out empties their old places, so it has to wait until the last comparison
  // is done.
  for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
  items_ = std::move(sorted);
  changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // The items are put in order before the flag is set, since the flag switches Add and IndexOf to
  // the binary search. Duplicates already in the list stay.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool case_sensitive) {
  if (case_sensitive == case_sensitive_) return;
  case_sensitive_ = case_sensitive;
  // The other comparison may order the items differently, and Find would miss strings in a list
  // left in the old order.
  if (sorted_) Sort();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::SetUpdateState(bool updating) {
  // Runs at the outer ends of an update: OnChanging before the batch and OnChange after it, even
  // if nothing was changed in between.
  if (updating) {
    if (OnChanging) OnChanging();
  } else if (OnChange) {
    OnChange();
  }
}

void TStringList::changing() {
  // Inside an update the event has already come from SetUpdateState, so single changes stay
  // silent.
  if (UpdateCount() == 0 && OnChanging) OnChanging();
}

void TStringList::changed() {
  // The stamp rises even inside an update, where OnChange is held back until the end.
  ++change_stamp_;
  if (UpdateCount() == 0 && OnChange) OnChange();
}
