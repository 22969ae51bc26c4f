#pragma once
// What the central data module uses of the company session that opens it:
// the slot being opened, its working folder and whether its data were just
// converted from the older version; and the transfers the business rules
// hand to the session (account files to the company data server, the
// archive they travel in). The session implements it; tests fake it.

#include <filesystem>
#include <string>
#include <vector>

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

  // Puts a local file under its own name into the folder "KundenLieferanten"
  // of the open company on the data server; after "kto.zip" the server is
  // told to take the archive over. 0 when the upload succeeded, otherwise
  // the number in front of the file name's dot, or -1 when that is no
  // number above 0 (so a failed "kto.zip" never reads as a success). The
  // local file is left as it is.
  virtual int bringekkdatei(const std::string& datei) = 0;
  // Deletes every file directly in the folder; subfolders stay.
  virtual void loeschedateien(const std::string& ordner) = 0;
  // Packs the files directly in basis whose names match maske ("*.kto")
  // into the zip archive archiv, stored by name without folder.
  virtual void Zipper1(const std::string& basis, const std::string& archiv, const std::string& maske) = 0;
};

// The zip component the exports build their archives with: a base folder,
// the archive's file name, then files added by mask (no recursion); the
// archive is written when it is closed, entries stored without folders.
class zip_port {
 public:
  virtual ~zip_port() = default;
  virtual void SetBaseDirectory(const std::string& folder) = 0;
  virtual void SetFileName(const std::string& archive) = 0;
  virtual void OpenArchive() = 0;
  virtual void AddFiles(const std::string& mask) = 0;
  virtual void CloseArchive() = 0;
};

// What the exports and the new-database load use of the running company
// session besides the three values above.
class session_services {
 public:
  virtual ~session_services() = default;
  // The slot of the open company (the selected row of the company list).
  virtual int selected_slot() const = 0;
  // Fetches a server folder into a local folder; a template folder's files
  // land in its subfolder "reserve".
  virtual void holedatenvz(const std::string& server_folder, const std::string& local_folder) = 0;
  // Puts the file into the open company's "KundenLieferanten" on the
  // server; as company_session::bringekkdatei.
  virtual int bringekkdatei(const std::string& file) = 0;
  // Puts booking list k of the open company's slot into its "Buchungen"
  // on the server; an empty list sends nothing. Failures are silent.
  virtual void bringebuchungen(int k, const std::vector<std::string>& lines) = 0;
  // Deletes every file directly in the folder.
  virtual void loeschedateien(const std::string& folder) = 0;
  virtual zip_port& Zipper1() = 0;
};

// The session of this program run; null before the company-selection
// window exists.
session_services* running_session();
void set_running_session(session_services* services);

}  // namespace data
