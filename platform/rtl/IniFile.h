#pragma once
// INI files ("[Section]" lines followed by "Key=Value" lines). Section and
// key lookup ignores case; names are kept as first written; the order of
// sections, keys, comments and blank lines inside sections is kept.
//
// On disk the file is Windows-1252 with CR LF line ends: it is the format the
// program's INI file has always had, and users and older installations edit
// and read it as such. The interface speaks UTF-8; a character Windows-1252
// cannot hold is written as "?".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"

class TStrings;

class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string file_name);
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;
  virtual ~TCustomIniFile();

  const std::string& FileName() const { return file_name_; }

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view fallback) const;
  // Section or key with a line break, a key with "=" or a section name with
  // "]" would change the file's structure: refused with EIniFileException.
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  // Decimal or "0x"/"$" hex; the fallback when absent or no integer.
  int ReadInteger(std::string_view section, std::string_view ident, int fallback) const;
  void WriteInteger(std::string_view section, std::string_view ident, int value);
  // An integer other than 0 is true; the fallback when absent or no integer.
  bool ReadBool(std::string_view section, std::string_view ident, bool fallback) const;
  // Written as "1" or "0".
  void WriteBool(std::string_view section, std::string_view ident, bool value);

  // Section names as written.
  void ReadSections(TStrings& strings) const;
  // The keys of a section.
  void ReadSection(std::string_view section, TStrings& strings) const;
  // "Key=Value" lines of a section.
  void ReadSectionValues(std::string_view section, TStrings& strings) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view ident);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;

  // Writes the content to the file (TIniFile writes at every change anyway).
  // EFCreateError when the file cannot be written.
  virtual void UpdateFile();

 protected:
  // Before every read and write: TIniFile reloads the file.
  virtual void refresh() const {}
  // After every change: TIniFile writes the file.
  virtual void changed() {}
  void load() const;

 private:
  struct Section;
  Section* find_section(std::string_view name) const;
  [[noreturn]] void create_error(int error) const;
  std::string render() const;

  std::string file_name_;
  mutable std::vector<std::unique_ptr<Section>> sections_;
};

// Reads the file once; changes stay in memory until UpdateFile.
class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(std::string file_name);
};

// Every read sees the file as it is now and every change is written at once,
// so several objects on one file stay in step.
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(std::string file_name);

 protected:
  void refresh() const override;
  void changed() override;
};
