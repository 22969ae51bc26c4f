#pragma once
// The company session as the layers below it see it. The session lives in
// the selection window, above the data module, the business rules and the
// exports; they reach it only through this port, which the session
// implements and tests fake. One port for all of them, so a session (or a
// fake) cannot answer the same question two ways.

#include <filesystem>
#include <string>
#include <vector>

namespace data {

// The zip component the exports build their archives with. Exports set it
// up step by step (folder, name, files by mask) as their callers expect;
// the archive is only written on CloseArchive, so an export that fails
// half-way leaves the previous archive, not a partial one.
class zip_port {
 public:
  virtual ~zip_port() = default;
  virtual void SetBaseDirectory(const std::string& folder) = 0;
  virtual void SetFileName(const std::string& archive) = 0;
  virtual void OpenArchive() = 0;
  virtual void AddFiles(const std::string& mask) = 0;
  virtual void CloseArchive() = 0;
};

class company_session {
 public:
  virtual ~company_session() = default;
  // The slot being opened; it also names the section of the program's INI
  // file that holds the slot's database mode.
  virtual int aktuell() const = 0;
  // The local working folder holding the company's two database files.
  virtual std::string tempvz() const = 0;
  // The opening must finish a conversion from the older version.
  virtual bool konvertiert() const = 0;
  // The folder of the program's own files ("ZR45.INI").
  virtual std::filesystem::path data_folder() const = 0;
  // The slot the user selected; between sessions it differs from
  // aktuell(), which is 0 then.
  virtual int selected_slot() const = 0;
  // Fetches a server folder into a local folder; a template folder's files
  // land in its subfolder "reserve". Throws when the server cannot deliver,
  // so a half-fetched folder is never worked on.
  virtual void holedatenvz(const std::string& server_folder, const std::string& local_folder) = 0;

  // Puts a local file under its own name into the folder "KundenLieferanten"
  // of the open company on the data server and leaves the local file as it
  // is, so a failed upload can be repeated. 0 on success. A failure answers
  // the number in front of the name's dot, so the caller knows which
  // account file is still pending, or -1 when that is no number above 0:
  // a failed "kto.zip" must never read as a success. The server unpacks
  // "kto.zip" only once it arrived, never an older one left there.
  virtual int bringekkdatei(const std::string& datei) = 0;
  // Deletes every file directly in the folder; subfolders stay.
  virtual void loeschedateien(const std::string& ordner) = 0;
  // Puts booking list k of the open company's slot into its "Buchungen"
  // on the server; an empty list sends nothing. True once the list arrived;
  // false when it was empty or the server could not take it, so the export
  // can warn while keeping its own file.
  virtual bool bringebuchungen(int k, const std::vector<std::string>& lines) = 0;
  virtual zip_port& Zipper1() = 0;
};

// The session of this program run, for the exports that are not handed
// one; null before the company-selection window exists.
company_session* running_session();
void set_running_session(company_session* session);

}  // namespace data
