#pragma once
// String lists: TStrings is the abstract list the system's code passes
// around (controls may implement it over their own items); TStringList keeps
// its strings itself and can be sorted.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;  // copy contents with Assign
  TStrings& operator=(const TStrings&) = delete;
  TStrings(TStrings&&) = default;
  TStrings& operator=(TStrings&&) = default;
  virtual ~TStrings() = default;

  virtual int Count() const = 0;
  // EStringListError "List index out of bounds (i)" outside 0..Count()-1.
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual int Add(const std::string& s);
  virtual int IndexOf(std::string_view s) const;
  // Read-only access; write with Put.
  const std::string operator[](int index) const { return Get(index); }
  const std::string Strings(int index) const { return Get(index); }

  void Append(const std::string& s) { Add(s); }
  void AddStrings(const TStrings& other);
  void Assign(const TStrings& other);
  bool Equals(const TStrings& other) const;
  virtual void Exchange(int index1, int index2);
  void Move(int cur_index, int new_index);

  // Name/value pairs "Name=Value" (NameValueSeparator). Names are found with
  // the list's comparison (case-insensitive unless the list says otherwise).
  std::string Names(int index) const;
  std::string Values(std::string_view name) const;
  // An empty value deletes the pair.
  void SetValue(std::string_view name, const std::string& value);
  std::string ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const std::string& value);
  int IndexOfName(std::string_view name) const;

  // Lines, each followed by CR LF.
  virtual std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  virtual void SetText(std::string_view text);
  // Delimiter ",", QuoteChar '"', blanks also separate.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);

  char Delimiter = ',';
  char QuoteChar = '"';
  char NameValueSeparator = '=';
  // True: only Delimiter separates and blanks are kept.
  bool StrictDelimiter = false;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return update_count_; }

  // Bytes as they are; the caller converts code pages.
  void LoadFromFile(const std::string& file_name);
  void SaveToFile(const std::string& file_name) const;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 protected:
  // Called when the update count leaves or reaches 0.
  virtual void SetUpdateState(bool updating);
  // 0 when equal; used by IndexOf, IndexOfName and sorting.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;
  [[noreturn]] void IndexError(int index) const;

 private:
  std::string delimited_text(char delimiter, char quote, bool strict) const;
  void set_delimited_text(std::string_view text, char delimiter, char quote, bool strict);

  int update_count_ = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  // Sorted lists refuse Put and Insert ("Operation not allowed on sorted list").
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  // Sorted: at its place, Duplicates deciding about an equal string.
  int Add(const std::string& s) override;
  int IndexOf(std::string_view s) const override;
  void Exchange(int index1, int index2) override;
  std::string Text() const override;
  // Text() written over out, whose memory it keeps using.
  void WriteText(std::string& out) const;
  void SetText(std::string_view text) override;

  // Moves on every change of the strings, also within an update, so that a
  // text made from them can be kept and told stale without an OnChange.
  uint64_t ChangeStamp() const { return change_stamp_; }

  // Binary search in a sorted list: true and the index when found, else
  // false and the index where s would go.
  bool Find(std::string_view s, int& index) const;
  void Sort();
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool case_sensitive);
  TDuplicates Duplicates = dupIgnore;

  std::function<void()> OnChange;
  std::function<void()> OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view a, std::string_view b) const override;

 private:
  void changing();
  void changed();
  void insert_item(int index, const std::string& s);
  void check_index(int index) const;

  std::vector<std::string> items_;
  uint64_t change_stamp_ = 0;
  bool sorted_ = false;
  bool case_sensitive_ = false;
};
