#pragma once
// TA25DataModule: the counting sheet of a stock-taking, the work table
// TMP_DINV built from the stock records. It lives exactly as long as the
// stock-taking form: made before it, freed after it, and the work table
// goes with it.

#include "app/session/Sitzungsmodule.h"
#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"

class TA25DataModule : public session::sitzungsmodul {
 public:
  TA25DataModule();
  ~TA25DataModule() override;

  TVDRTable TMP_DINV;
  TDataSource TMP_DINVsource;

  // Empties the sheet and fills it from the stock articles; the sheet is
  // left on its first row.
  void makeTMP_DINV();

 private:
  void define_fields();
  void TMP_DINVCalcFields(TDataSet& DataSet);
};

extern TA25DataModule* A25DataModule;
