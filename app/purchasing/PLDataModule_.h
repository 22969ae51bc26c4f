#pragma once
// TPLDataModule: the lines of the stock voucher being edited, in the work
// tables TMP_PL (every kind; in a conversion the consumed lines) and
// TMP_PL2 (the produced lines of a conversion). It lives as long as the
// company session; the stock bookings read its tables by SQL.

#include <string>

#include "engine/access/VDRTable.h"
#include "platform/db/DataSource.h"

class TField;

class TPLDataModule {
 public:
  // The article of a temporary line; its master "0" books no stock.
  static constexpr const char* kTemporaer = "0*0000*0000";
  // The kind setArtikelData takes for the produced lines of a conversion.
  static constexpr int kErzeugt = 6;

  TPLDataModule();
  ~TPLDataModule();
  TPLDataModule(const TPLDataModule&) = delete;
  TPLDataModule& operator=(const TPLDataModule&) = delete;

  TVDRTable TMP_PL, TMP_PL2;
  TDataSource TMP_PLsource, TMP_PL2source;

  // The grids show the lines in the order they were entered, so that a
  // line stays where it was typed; while one of these lives, both tables
  // are walked in article order, as the voucher is saved, booked and
  // printed.
  class artikelfolge {
   public:
    artikelfolge();
    ~artikelfolge();
    artikelfolge(const artikelfolge&) = delete;
    artikelfolge& operator=(const artikelfolge&) = delete;
  };

  void DataModuleCreate() { oeffnen(); }
  // Creates both tables afresh and opens them in the order of entry.
  void oeffnen();
  // Closes and deletes TMP_PL2, then TMP_PL.
  void DataModuleDestroy();
  // Closes, empties and reopens the table.
  static void leeren(TVDRTable& table);

  // The line being edited (TMP_PL for kinds 1–5 and 8, TMP_PL2 for kind 6)
  // takes its price from the article's stock record; false when the
  // article is unknown.
  bool setArtikelData(const std::string& artikel, int art);

 private:
  void add_fields(TVDRTable& table);
  void install_events(TVDRTable& table, bool produced);
  void NewRecord(TVDRTable& table, bool produced);
  void CalcFields(TVDRTable& table, bool produced);
  void ArtikelValidate(TField& field, bool produced);
  void ArtikelSetText(TField& field, const std::string& text);
  static void ArtikelGetText(TField& field, std::string& text, bool display);
  static void PreisGetText(TField& field, std::string& text, bool display);
  static void PreisSetText(TField& field, const std::string& text);
};

// Made with the company session; null without one.
extern TPLDataModule* PLDataModule;
