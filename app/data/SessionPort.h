#pragma once
// What the central data module uses of the company session that opens it:
// the slot being opened, its working folder and whether its data were just
// converted from the older version. The session implements it; tests fake
// it.

#include <filesystem>
#include <string>

namespace data {

class company_session {
 public:
  virtual ~company_session() = default;
  // The number of the company slot being opened; the section of the
  // program's INI file that holds the slot's database mode.
  virtual int aktuell() const = 0;
  // The local working folder holding the company's two database files.
  virtual std::string tempvz() const = 0;
  // True when the company's data were converted during this opening.
  virtual bool konvertiert() const = 0;
  // The folder of the program's own files ("ZR45.INI").
  virtual std::filesystem::path data_folder() const = 0;
};

}  // namespace data
