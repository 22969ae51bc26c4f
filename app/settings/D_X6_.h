#pragma once
// "Prüf-CD GDPdU": writes the tax-audit data of whole years with their
// description into the folder "pruefcd" under the company's data folder,
// opens the disc window on it and empties the folder when that closes.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "app/mainwindow/Formulare.h"
#include "app/settings/PruefRechnungen.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"

namespace settings {

inline constexpr const char* kPruefOrdner = "pruefcd";
inline constexpr const char* kReserveOrdner = "reserve";
inline constexpr const char* kPruefAbbild = "gdpdu.iso";
inline constexpr const char* kPruefVolume = "GDPdU-CD";
inline constexpr int kErstesJahr = 1996, kLetztesJahr = 2060, kVorgabeJahr = 2006;

// Deletes every file directly in the folder; subfolders stay.
void loeschedateien(const std::filesystem::path& ordner);

}  // namespace settings

class TD_X6 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  TD_X6();
  TForm& fenster() override { return *this; }

  QLineEdit Edit1;    // start month "01"
  QSpinBox UpDown1;   // start year
  QLineEdit Edit3;    // end month "12"
  QSpinBox UpDown2;   // end year
  QCheckBox CheckBox1;  // "Firma"
  QCheckBox CheckBox2;  // "Kunden/ Lieferanten"
  QCheckBox CheckBox3;  // "Rechnungseingänge"
  QCheckBox CheckBox4;  // "Artikel"
  QCheckBox CheckBox5;  // "Rechnungsausgänge"
  QPushButton BitBtn4;  // "CD schreiben"

  // The progress boxes stay unticked until a run starts.
  bool erlaubt = true;
  // The first day of the period: its currency factor converts every year.
  TDateTime beginn = 0;
  // The invoice writer's lists, read by the party and article writers.
  settings::pruefsammlung sammlung;

  // "pruefcd" under the company's data folder.
  std::filesystem::path pruefvz() const;
  // The whole run; a failure stops it with its message, the form stays open.
  void BitBtn4Click();

 protected:
  void FormShow() override;

 private:
  void Edit4Change();
  void CheckBox5Click(QCheckBox& box);
  // Copies the document type from the session's "reserve" folder; a
  // missing one stops the run.
  void holedatei(const std::string& name, const std::filesystem::path& ordner);
  // The box in bold while its step runs, ticked and normal after it.
  void schritt(std::initializer_list<QCheckBox*> boxes, const std::function<void()>& arbeit);
  void brennen();
  void meldung_ohne_vorgang();
};
