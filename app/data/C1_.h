#pragma once
// The central data module of an open company: its two database components,
// the table components of every company table, and the settings store.

#include <array>
#include <string>

#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRTable.h"
#include "platform/db/Variant.h"
#include "platform/rtl/DateTime.h"

class TC1 {
 public:
  TC1();
  TC1(const TC1&) = delete;
  TC1& operator=(const TC1&) = delete;

  // The database components: "ZR45V2" holds the company tables, "ZR45V2U"
  // the workstation table EUD.
  TVDRDatabase zr45v2;
  TVDRDatabase zr45v2u;

  // The table components, declared in component order.
  TVDRTable KBK, IBK, IL, SPRACHE, IZA, IVA, ITXT, NRN, EINSTELLUNGEN, EUD, AST, AV1, AV2, AEI, KK, KADR,
      KTEL, KMANDATE, KAN, KNOT, VK, VKPOS, VKART, VKANG, VKBEST, VKLIEF, VKRECH, VKRET, VKZST, VKUST, VKZ,
      MU_STA, MU_VAR, MU_POS, EK, EKPOS, EKLIEFER, EKART, EKBEST, EKLIEF, EKRECH, EKBESTAE, EKRET, EKZ, EKUST,
      P_L, P_LPOS, L_P, L_PPOS, L_S, L_SPOS, L_V, L_VPOS, UMW, UMWPOS, MAHN, DTA_ST, DTA, DSE_ST, DSE, DZL_ST,
      DZL, DPN_ST, DPN, DINV_ST, DINV, SEPA_ST, SEPA_E, LOE, LOE_Z;

  static constexpr int table_count = 70;
  // The table components in component order.
  std::array<TVDRTable*, table_count> tables();

  // Settings store. A date before 1950-01-01 stands for now.
  int geteinstellung(int art, TDateTime ab);
  std::string geteinstellungstr(int art, int unterart, TDateTime ab);
  // Leaves the picture unchanged when no row is valid.
  void geteinstellunggraphic(int art, TDateTime ab, TVariant::Bytes& p);
  void seteinstellung(int art, TDateTime ab, const std::string& wert, const std::string& beschreibung);
  // p may be null: only the description is written.
  void seteinstellungGraphic(int art, TDateTime ab, const TVariant::Bytes* p, const std::string& beschreibung);
  // Print defaults of a document kind (settings 70 to 87).
  void getStandard(int art, int& eroeffnung, int& schluss, int& anlage, int& positionen, int& formular, int& kopien,
                   int& offset);
  void setStandard(int art, int eroeffnung, int schluss, int anlage, int positionen, int formular, int kopien,
                   int offset);
  int getOffset(int art);
  int getKopien(int art);
  // The currency factor valid on d, and its name.
  double wf(TDateTime d, std::string& name);

 private:
  TVDRTable& settings_table(int art);
  // Positions the table on the row of art valid on ab; false when none is.
  static bool find_valid(TVDRTable& table, int art, TDateTime ab);
  void seek_row_for_write(TVDRTable& table, int art, TDateTime ab);
};

// The company's database names; table components and queries of the
// company bind to them.
extern std::string Datenbank;
extern std::string DatenbankU;
