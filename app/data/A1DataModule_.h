#pragma once
// The returns entry table: the positions of a delivered document, in which
// the main window lets the user enter the quantities coming back. It exists
// only while the module lives.

#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"

class TA1DataModule {
 public:
  TA1DataModule();
  ~TA1DataModule();
  TA1DataModule(const TA1DataModule&) = delete;
  TA1DataModule& operator=(const TA1DataModule&) = delete;

  // OnCreate and OnDestroy: make and open TMP_RET; close and delete it.
  void DataModuleCreate();
  void DataModuleDestroy();

  // A quantity above the one delivered is refused with a notice.
  void TMP_RETAnzahlChange(TField& Sender);
  // Prices in today's currency: shown and edited converted, an entry
  // converted back, so that what is typed (or a calculator's result) is
  // taken as the number the field shows.
  void TMP_RETEPreisGetText(TField& Sender, std::string& Text, bool DisplayText);
  void TMP_RETEPreisSetText(TField& Sender, const std::string& Text);

  TVDRTable TMP_RET;
  TDataSource TMP_RETsource;

 private:
  bool created_ = false;
};

extern TA1DataModule* A1DataModule;
