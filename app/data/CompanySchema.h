/*
 * Describes 72 database tables as constant data. Each table_layout row holds two names and two
 * spans, which point at a field array and an index array in layouts; company_tables() hands out
 * all rows, and find_table_layout searches them by name. The inline constexpr arrays exist once
 * for the whole program, so the spans and string views into them stay valid for its entire run.
 * Position carries meaning: moving a field within its array changes the number by which other code
 * may reach it, so a new field disturbs least at the end.
 */
#pragma once
// The company schema: the layout of every table of a company database, as
// one description. Fields stand in creation order (some code reaches fields
// by position), indexes with the primary one first. It serves creation, the
// schema test and the upgrades that compare a stored table with it.

#include <array>
#include <span>
#include <string_view>

#include "platform/db/DBTypes.h"
#include "platform/db/IndexDefs.h"

namespace data {

// Plain aggregate, filled in the order name, type, size. The position of a field is stored
// nowhere; it is the entry's place in its array, counted from 0.
struct field_layout {
  std::string_view name;
  TFieldType type;
  // Characters of a text field; 1 for memos; 0 where the type fixes it.
  int size;
};

// The key names refer to the field array that company_table_layouts pairs with this index array.
// Nothing checks them at compile time, so renaming a field means changing each key text that
// mentions it.
struct index_layout {
  std::string_view name;
  // Key fields separated by ";" (two indexes use ", ", which reads the same).
  std::string_view fields;
  // Flags joined with |; 0 is an index that is neither primary, unique nor case-insensitive.
  TIndexOptions options;
  // A failure to add it is ignored and the table is made without it.
  bool optional = false;
};

// Joins a table's names to its layout. There is no place here for foreign keys, so links between
// tables are not declared and code has to keep dependent rows in step.
struct table_layout {
  // The upper-case name the schema writer dispatches on.
  std::string_view name;
  // The name the table is stored under ("Kk", "Mu_Pos", "sprache").
  std::string_view stored_name;
  // Views, not copies: pointer and length come from the array itself, so an added entry needs no
  // count adjusted, and the array has to outlive the layout.
  std::span<const field_layout> fields;
  std::span<const index_layout> indexes;
};

namespace layouts {

// EUD has the layout of EINSTELLUNGEN; the five stock-voucher position
// tables share one layout.
inline constexpr field_layout vk_fields[] = {
    {"Nr", ftInteger, 0},
    {"Retoure", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"Kunde", ftInteger, 0},
    {"KName1", ftString, 35},
    {"KName2", ftString, 35},
    {"KStrasse", ftString, 30},
    {"KPlzOrt", ftString, 35},
    {"KUstIdNr", ftString, 20},
    {"KLand", ftString, 5},
    {"LName1", ftString, 35},
    {"LName2", ftString, 35},
    {"LStrasse", ftString, 30},
    {"LPlzOrt", ftString, 35},
    {"Zahlungsart", ftInteger, 0},
    {"KSteuer", ftSmallint, 0},
    {"KPreisstufe", ftSmallint, 0},
    {"Versandart", ftInteger, 0},
    {"Versandkosten", ftFloat, 0},
    {"Verpackung", ftFloat, 0},
    {"BestDatum", ftDate, 0},
    {"BestNummer", ftString, 25},
    {"Besteller", ftString, 20},
    {"KS", ftString, 10},
};
// VG_Kunde and idxKundeNr both start with Kunde, but the second adds Nr, so the rows of one Kunde
// come out in Nr order; with VG_Kunde their order is open.
inline constexpr index_layout vk_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
    {"VG_Kunde", "Kunde", ixCaseInsensitive},
    {"DAT", "Datum", ixCaseInsensitive},
    {"idxKundeNr", "Kunde, Nr", ixCaseInsensitive},
};
// Many rows can share one Nr. The database fills the auto-increment Index that tells them apart,
// so code adding a row supplies Nr and leaves Index alone.
inline constexpr field_layout vkpos_fields[] = {
    {"Nr", ftInteger, 0},
    {"Index", ftAutoInc, 0},
    {"UPosNr", ftSmallint, 0},
    {"UPos", ftString, 30},
    {"Artikel", ftString, 30},
    {"Anzahl", ftFloat, 0},
    {"Einheit", ftString, 10},
    {"Bezeichnung", ftString, 160},
    {"LPreis", ftFloat, 0},
    {"EPreis", ftFloat, 0},
    {"Rabatt", ftFloat, 0},
    {"Steuer", ftSmallint, 0},
    {"AktAnzahl", ftFloat, 0},
    {"Liefertermin", ftDate, 0},
};
// VKPOS_UPOS is not unique: several rows of one Nr may carry the same UPosNr and still differ by
// Index in the primary key.
inline constexpr index_layout vkpos_indexes[] = {
    {"idxPrimaryKey", "Nr;Index", ixPrimary | ixUnique},
    {"VKPOS_UPOS", "Nr;UPosNr", 0},
};
// Order is a reserved word in SQL, so a statement that names this column has to quote it.
inline constexpr field_layout vkart_fields[] = {
    {"Artikel", ftString, 30},
    {"UPosNr", ftSmallint, 0},
    {"VK", ftInteger, 0},
    {"Order", ftString, 30},
    {"Bestaetigung", ftString, 30},
    {"Lieferung", ftString, 90},
    {"Rechnung", ftString, 60},
};
// NachVK serves a search by VK alone, which the primary key cannot, since VK is its last part.
inline constexpr index_layout vkart_indexes[] = {
    {"idxPrimaryKey", "Artikel;UPosNr;VK", ixPrimary | ixUnique},
    {"NachVK", "VK", ixCaseInsensitive},
};
// Angebotpositionen stands before Formular here (8 and 9), while vkbest_fields has Formular before
// Positionen (6 and 7). All four are ftSmallint, so a mix-up raises no type error.
inline constexpr field_layout vkang_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Angebotdatum", ftDate, 0},
    {"Anfragedatum", ftDate, 0},
    {"Anfragenummer", ftString, 20},
    {"Angeboteroeffnung", ftInteger, 0},
    {"Freibleibend", ftDate, 0},
    {"Angebotschluss", ftInteger, 0},
    {"Angebotpositionen", ftSmallint, 0},
    {"Formular", ftSmallint, 0},
};
// Vorgang leads the key, so the rows of one Vorgang lie together and a search by Vorgang alone can
// use it.
inline constexpr index_layout vkang_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
};
// The names and their order equal those of vklief_fields, but Nr is ftAutoInc here and ftInteger
// there: the database numbers these rows, while a VKLIEF row needs its Nr supplied.
inline constexpr field_layout vkbest_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Datum", ftDate, 0},
    {"Eroeffnung", ftInteger, 0},
    {"Schluss", ftInteger, 0},
    {"Anlage", ftInteger, 0},
    {"Formular", ftSmallint, 0},
    {"Positionen", ftSmallint, 0},
};
inline constexpr index_layout vkbest_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
};
inline constexpr field_layout vklief_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"Eroeffnung", ftInteger, 0},
    {"Schluss", ftInteger, 0},
    {"Anlage", ftInteger, 0},
    {"Formular", ftSmallint, 0},
    {"Positionen", ftSmallint, 0},
};
// LiefNachNummer makes Nr unique across the whole table, which is stricter than the primary key.
// Rows (1, 7) and (2, 7) differ as Vorgang;Nr, yet the second is refused because Nr 7 is taken.
inline constexpr index_layout vklief_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
    {"LiefNachNummer", "Nr", ixUnique},
};
// Positions 0 to 7 agree with vklief_fields in name and type, and four fields follow from 8 on.
// Inserting anything before Forderung would end that agreement.
inline constexpr field_layout vkrech_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"Eroeffnung", ftInteger, 0},
    {"Schluss", ftInteger, 0},
    {"Anlage", ftInteger, 0},
    {"Formular", ftSmallint, 0},
    {"Positionen", ftSmallint, 0},
    {"Forderung", ftFloat, 0},
    {"Faellig", ftDate, 0},
    {"Bezahlt", ftFloat, 0},
    {"PN", ftInteger, 0},
};
// Since ReNachNummer is unique, Nr alone identifies one row and Vorgang is not needed to find it.
inline constexpr index_layout vkrech_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
    {"ReNachNummer", "Nr", ixUnique},
};
// ekust_fields repeats these four fields in an array of its own, so a change here does not reach
// EKUST.
inline constexpr field_layout vkust_fields[] = {
    {"Nr", ftInteger, 0},
    {"Art", ftSmallint, 0},
    {"Satz", ftFloat, 0},
    {"Netto", ftFloat, 0},
};
// A second row for the same Nr and Art is refused, so a changed Satz or Netto has to go into the
// existing row.
inline constexpr index_layout vkust_indexes[] = {
    {"idxPrimaryKey", "Nr;Art", ixPrimary | ixUnique},
};
inline constexpr field_layout vkz_fields[] = {
    {"Nr", ftInteger, 0},
    {"Index", ftAutoInc, 0},
    {"Rechnung", ftInteger, 0},
    {"Betraggezahlt", ftFloat, 0},
    {"Betragskonto", ftFloat, 0},
    {"Betragangerechnet", ftFloat, 0},
};
// ZE_re allows duplicates, so one Rechnung may appear in several rows, under the same Nr or
// different ones.
inline constexpr index_layout vkz_indexes[] = {
    {"idxPrimaryKey", "Nr;Index", ixPrimary | ixUnique},
    {"ZE_re", "Rechnung", ixCaseInsensitive},
};
// The ZM fields are split: ZMnr to ZMbank at 6 to 9, ZMiban to ZMMandat at 17 to 19. Moving the
// second group next to the first would push Exported to Zinsen from 10 to 16 up to 13 to 19.
inline constexpr field_layout vkzst_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"Kunde", ftInteger, 0},
    {"Betrag", ftFloat, 0},
    {"Art", ftSmallint, 0},
    {"Beleg", ftString, 10},
    {"ZMnr", ftString, 20},
    {"ZMablauf", ftDate, 0},
    {"ZMkto", ftString, 10},
    {"ZMbank", ftString, 20},
    {"Exported", ftString, 10},
    {"PN", ftInteger, 0},
    {"Kursdiff", ftFloat, 0},
    {"Ueberzahlung", ftFloat, 0},
    {"Geb_stpfl", ftFloat, 0},
    {"Geb_stfrei", ftFloat, 0},
    {"Zinsen", ftFloat, 0},
    {"ZMiban", ftString, 25},
    {"ZMbic", ftString, 11},
    {"ZMMandat", ftInteger, 0},
};
// VEST_Kunde sorts by Kunde and then Datum, so a date range within one Kunde is one contiguous
// stretch of the index.
inline constexpr index_layout vkzst_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
    {"VEST_Kunde", "Kunde;Datum", 0},
};
inline constexpr field_layout vkret_fields[] = {
    {"Nr", ftInteger, 0},
    {"Vorgang", ftInteger, 0},
    {"Kunde", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"VgNeu", ftInteger, 0},
    {"Grund", ftString, 15},
    {"Fremdnr", ftString, 15},
    {"Referenz", ftString, 15},
};
// VG is the name of an index here, keyed on the field Vorgang; in loe_fields and ekbestae_fields
// the same name is a field.
inline constexpr index_layout vkret_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
    {"VG", "Vorgang", ixCaseInsensitive},
};
// The names from 1Mdat to 2Mform begin with a digit, so SQL text has to quote them. The groups E,
// 1M and 2M each take three places, with their dat at 3, 6 and 9; the MB group at 12 has no form,
// so the stride of three ends there.
inline constexpr field_layout mahn_fields[] = {
    {"Re", ftInteger, 0},
    {"Kunde", ftInteger, 0},
    {"Verzug", ftDate, 0},
    {"Edat", ftDate, 0},
    {"Ebetr", ftFloat, 0},
    {"Eform", ftSmallint, 0},
    {"1Mdat", ftDate, 0},
    {"1Mbetr", ftFloat, 0},
    {"1Mform", ftSmallint, 0},
    {"2Mdat", ftDate, 0},
    {"2Mbetr", ftFloat, 0},
    {"2Mform", ftSmallint, 0},
    {"MBdat", ftDate, 0},
    {"MBbetr", ftFloat, 0},
    {"Erledigt", ftBoolean, 0},
    {"Faellig", ftBoolean, 0},
    {"Retoure", ftSmallint, 0},
    {"Retourengebuehr", ftFloat, 0},
    {"Z", ftInteger, 0},
};
// Re is the whole key, so the field groups for one Re share a single row instead of having rows of
// their own.
inline constexpr index_layout mahn_indexes[] = {
    {"idxPrimaryKey", "Re", ixPrimary | ixUnique},
    {"Ku", "Kunde", ixCaseInsensitive},
};
inline constexpr field_layout loe_fields[] = {
    {"Rech", ftInteger, 0},
    {"VG", ftInteger, 0},
};
// VG is not indexed, so only a search by Rech is served here.
inline constexpr index_layout loe_indexes[] = {
    {"idxPrimaryKey", "Rech", ixPrimary | ixUnique},
};
// With Nr as the sole field and also the key, a row says just that a number is present, and it can
// say so once.
inline constexpr field_layout loe_z_fields[] = {
    {"Nr", ftInteger, 0},
};
inline constexpr index_layout loe_z_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
};
inline constexpr field_layout mu_sta_fields[] = {
    {"Name", ftString, 20},
    {"Index", ftAutoInc, 0},
    {"Versandkosten", ftFloat, 0},
    {"Verpackungskosten", ftFloat, 0},
};
// Index is part of the key, so the schema accepts two rows with the same Name. A lookup by Name
// has to allow for more than one hit.
inline constexpr index_layout mu_sta_indexes[] = {
    {"idxPrimaryKey", "Name;Index", ixPrimary | ixUnique},
};
// Pos is a plain integer, unlike the ftAutoInc Index of vkpos_fields, so whoever adds a row has to
// choose its value.
inline constexpr field_layout mu_pos_fields[] = {
    {"Nr", ftInteger, 0},
    {"Pos", ftInteger, 0},
    {"UPos", ftString, 20},
    {"Artikel", ftString, 30},
    {"Anzahl", ftFloat, 0},
    {"Einheit", ftString, 10},
    {"Bezeichnung", ftString, 100},
    {"LPreis", ftFloat, 0},
    {"EPreis", ftFloat, 0},
    {"Rabatt", ftFloat, 0},
    {"Steuer", ftSmallint, 0},
};
// Two rows of one Nr may not hold the same Pos even briefly. Swapping 1 and 2 row by row therefore
// needs a spare value in between: 1 to 99, 2 to 1, 99 to 2.
inline constexpr index_layout mu_pos_indexes[] = {
    {"idxPrimaryKey", "Nr;Pos", ixPrimary | ixUnique},
};
inline constexpr field_layout mu_var_fields[] = {
    {"MuName", ftString, 20},
    {"Index", ftAutoInc, 0},
    {"Nummer", ftSmallint, 0},
    {"Name", ftString, 10},
    {"Preis", ftFloat, 0},
};
// Nummer is outside the key, so the schema lets two rows of one MuName share a Nummer.
inline constexpr index_layout mu_var_indexes[] = {
    {"idxPrimaryKey", "MuName;Index", ixPrimary | ixUnique},
};
// The first ten fields have the types and widths of the first ten in vk_fields, then the two part:
// position 10 is LSteuer here and LName1 there. LName1 itself is at 4 here, so a position taken
// from one table is wrong in the other.
inline constexpr field_layout ek_fields[] = {
    {"Nr", ftInteger, 0},
    {"Retoure", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"Lieferant", ftInteger, 0},
    {"LName1", ftString, 35},
    {"LName2", ftString, 35},
    {"LStrasse", ftString, 30},
    {"LPlzOrt", ftString, 35},
    {"LUstIdNr", ftString, 20},
    {"LLand", ftString, 5},
    {"LSteuer", ftSmallint, 0},
    {"ZA", ftInteger, 0},
    {"VA", ftInteger, 0},
    {"VK", ftFloat, 0},
    {"VPK", ftFloat, 0},
    {"Besteller", ftString, 30},
    {"Angebot", ftDate, 0},
    {"KS", ftString, 10},
    {"Anlieferung", ftInteger, 0},
};
// Index names repeat between tables, as DAT and idxPrimaryKey do in vk_indexes, so an index is
// identified only together with its table.
inline constexpr index_layout ek_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
    {"EK_LIEFERANT", "Lieferant", ixCaseInsensitive},
    {"DAT", "Datum", ixCaseInsensitive},
    {"idxLieferantNr", "Lieferant, Nr", ixCaseInsensitive},
};
// Bestell at 5 is the one field that vkpos_fields lacks, and it moves everything behind it by one:
// Anzahl is 6 here and 5 there. Bezeichnung is also narrower, 100 characters against 160.
inline constexpr field_layout ekpos_fields[] = {
    {"Nr", ftInteger, 0},
    {"Index", ftAutoInc, 0},
    {"UPosNr", ftSmallint, 0},
    {"UPos", ftString, 30},
    {"Artikel", ftString, 30},
    {"Bestell", ftString, 20},
    {"Anzahl", ftFloat, 0},
    {"Einheit", ftString, 10},
    {"Bezeichnung", ftString, 100},
    {"LPreis", ftFloat, 0},
    {"EPreis", ftFloat, 0},
    {"Rabatt", ftFloat, 0},
    {"Steuer", ftSmallint, 0},
    {"AktAnzahl", ftFloat, 0},
    {"Liefertermin", ftDate, 0},
};
inline constexpr index_layout ekpos_indexes[] = {
    {"idxPrimaryKey", "Nr;Index", ixPrimary | ixUnique},
    {"EKPOS_UPOS", "Nr;UPosNr", 0},
};
// Differs from vkart_fields only in the name at position 2, EK for VK; types and widths are the
// same throughout.
inline constexpr field_layout ekart_fields[] = {
    {"Artikel", ftString, 30},
    {"UPosNr", ftSmallint, 0},
    {"EK", ftInteger, 0},
    {"Order", ftString, 30},
    {"Bestaetigung", ftString, 30},
    {"Lieferung", ftString, 90},
    {"Rechnung", ftString, 60},
};
// EKART_EK finds the rows of one EK, since the primary key can only be searched from Artikel
// onward.
inline constexpr index_layout ekart_indexes[] = {
    {"idxPrimaryKey", "Artikel;UPosNr;EK", ixPrimary | ixUnique},
    {"EKART_EK", "EK", ixCaseInsensitive},
};
// Equal to vkbest_fields entry for entry, but held separately, so either table can change without
// the other.
inline constexpr field_layout ekbest_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Datum", ftDate, 0},
    {"Eroeffnung", ftInteger, 0},
    {"Schluss", ftInteger, 0},
    {"Anlage", ftInteger, 0},
    {"Formular", ftSmallint, 0},
    {"Positionen", ftSmallint, 0},
};
inline constexpr index_layout ekbest_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
};
inline constexpr field_layout ekbestae_fields[] = {
    {"VG", ftInteger, 0},
    {"Datum", ftDate, 0},
};
// VG alone is the key, so there is one Datum per VG and a later one has to overwrite the earlier.
inline constexpr index_layout ekbestae_indexes[] = {
    {"idxPrimaryKey", "VG", ixPrimary | ixUnique},
};
// Positionen and Formular stand at 4 and 5, the reverse of their order in ekbest_fields. Both are
// ftSmallint, so code that confuses them by position gets a plausible value and no error.
inline constexpr field_layout eklief_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Datum", ftDate, 0},
    {"Lieferschein", ftString, 20},
    {"Positionen", ftSmallint, 0},
    {"Formular", ftSmallint, 0},
};
inline constexpr index_layout eklief_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
};
// Positions 0 to 10 carry the names of vkrech_fields, with Nr as ftAutoInc instead of ftInteger.
// After that they differ: 11 is Rechnung here and PN there, while PN here is at 16.
inline constexpr field_layout ekrech_fields[] = {
    {"Vorgang", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Datum", ftDate, 0},
    {"Eroeffnung", ftInteger, 0},
    {"Schluss", ftInteger, 0},
    {"Anlage", ftInteger, 0},
    {"Formular", ftSmallint, 0},
    {"Positionen", ftSmallint, 0},
    {"Forderung", ftFloat, 0},
    {"Faellig", ftDate, 0},
    {"Bezahlt", ftFloat, 0},
    {"Rechnung", ftString, 20},
    {"Skonto", ftSmallint, 0},
    {"StAbw", ftMemo, 1},
    {"W", ftString, 5},
    {"Kurs", ftFloat, 0},
    {"PN", ftInteger, 0},
};
// ReNachNummer demands a distinct Nr across the table, so numbering that restarted at 1 for each
// Vorgang would collide.
inline constexpr index_layout ekrech_indexes[] = {
    {"idxPrimaryKey", "Vorgang;Nr", ixPrimary | ixUnique},
    {"ReNachNummer", "Nr", ixUnique},
};
inline constexpr field_layout ekust_fields[] = {
    {"Nr", ftInteger, 0},
    {"Art", ftSmallint, 0},
    {"Satz", ftFloat, 0},
    {"Netto", ftFloat, 0},
};
inline constexpr index_layout ekust_indexes[] = {
    {"idxPrimaryKey", "Nr;Art", ixPrimary | ixUnique},
};
// The auto-increment Nr is the whole key here, while in vkzst_fields Nr is a plain integer that
// the caller supplies.
inline constexpr field_layout ekz_fields[] = {
    {"Nr", ftAutoInc, 0},
    {"Rechnung", ftInteger, 0},
    {"Lieferant", ftInteger, 0},
    {"Forderung", ftFloat, 0},
    {"Skonto", ftFloat, 0},
    {"Zahlung", ftFloat, 0},
    {"Art", ftSmallint, 0},
    {"Datum", ftDate, 0},
    {"Faellig", ftDate, 0},
    {"Exported", ftString, 10},
    {"PN", ftInteger, 0},
};
// The secondary names start with VKZ although they belong to EKZ; the index of VKZ on Rechnung is
// called ZE_re. Neither secondary index is unique.
inline constexpr index_layout ekz_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
    {"VKZ_R", "Rechnung", ixCaseInsensitive},
    {"VKZ_L", "Lieferant", ixCaseInsensitive},
};
// Field for field the same as vkret_fields, down to the name Kunde, yet a separate array that does
// not follow changes made there.
inline constexpr field_layout ekret_fields[] = {
    {"Nr", ftInteger, 0},
    {"Vorgang", ftInteger, 0},
    {"Kunde", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"VgNeu", ftInteger, 0},
    {"Grund", ftString, 15},
    {"Fremdnr", ftString, 15},
    {"Referenz", ftString, 15},
};
inline constexpr index_layout ekret_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
    {"VG", "Vorgang", ixCaseInsensitive},
};
// Frei2 stands before Frei1, at 19 and 20. Both are 30-character strings, so assuming numeric
// order would swap their contents without an error.
inline constexpr field_layout kk_fields[] = {
    {"Nr", ftInteger, 0},
    {"Art", ftSmallint, 0},
    {"Anrede", ftSmallint, 0},
    {"Name1", ftString, 40},
    {"Name2", ftString, 40},
    {"Matchcode", ftString, 30},
    {"Email", ftString, 40},
    {"Preisstufe", ftSmallint, 0},
    {"Zinsen", ftFloat, 0},
    {"Konditionen", ftSmallint, 0},
    {"Mahnkondition", ftSmallint, 0},
    {"Mahnkarenz", ftSmallint, 0},
    {"Mahnabstand", ftSmallint, 0},
    {"UStIdNr", ftString, 20},
    {"Gewerbe", ftString, 20},
    {"Steuerausweis", ftBoolean, 0},
    {"P24_Ausweis", ftBoolean, 0},
    {"Notizen", ftMemo, 1},
    {"Umsaetze", ftFloat, 0},
    {"Frei2", ftString, 30},
    {"Frei1", ftString, 30},
    {"Abzugsverfahren", ftSmallint, 0},
    {"FiBu", ftInteger, 0},
    {"EigKundennummer", ftString, 20},
    {"ILN", ftString, 13},
    {"Saldo", ftFloat, 0},
    {"Dreizehn", ftBoolean, 0},
    {"Steuernummer", ftString, 20},
    {"Status", ftSmallint, 0},
};
// Art belongs to the key, so one Nr can occur once for each Art and a lookup by Nr alone may meet
// several rows.
inline constexpr index_layout kk_indexes[] = {
    {"idxPrimaryKey", "Nr;Art", ixPrimary | ixUnique},
    {"kk_m", "Matchcode", ixCaseInsensitive},
};
inline constexpr field_layout kadr_fields[] = {
    {"Nr", ftInteger, 0},
    {"Art", ftSmallint, 0},
    {"Name", ftString, 40},
    {"Strasse", ftString, 30},
    {"IntPlz", ftString, 10},
    {"Ort", ftString, 30},
    {"Land", ftString, 3},
};
// Only Nr and Art are indexed, so nothing here speeds up a search by Name or Ort.
inline constexpr index_layout kadr_indexes[] = {
    {"idxPrimaryKey", "Nr;Art", ixPrimary | ixUnique},
};
// Hauptansprech is an ordinary flag: nothing in the layout stops two rows of the same KtoNr from
// both having it set.
inline constexpr field_layout kan_fields[] = {
    {"KtoNr", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Nachname", ftString, 40},
    {"Vorname", ftString, 40},
    {"Titel", ftString, 15},
    {"Durchwahl", ftString, 20},
    {"Faxbetr", ftString, 20},
    {"Strasse", ftString, 30},
    {"Plz", ftString, 10},
    {"Ort", ftString, 30},
    {"Telefon", ftString, 20},
    {"Fax", ftString, 20},
    {"Privatverwenden", ftBoolean, 0},
    {"Adressergaenzung", ftString, 30},
    {"Briefanrede", ftString, 30},
    {"Duzen", ftBoolean, 0},
    {"Hauptansprech", ftBoolean, 0},
    {"Mailings", ftBoolean, 0},
    {"Bemerkungen", ftMemo, 1},
    {"Email", ftString, 50},
    {"Gesetzlichervertreter", ftBoolean, 0},
    {"Bereich", ftString, 15},
};
// A_anspr has no flags, so unlike kk_m it is not declared case-insensitive. Vorname only orders
// rows whose Nachname is equal.
inline constexpr index_layout kan_indexes[] = {
    {"idxPrimaryKey", "Ktonr;Nr", ixPrimary | ixUnique},
    {"A_anspr", "Nachname;Vorname", 0},
};
// Zaehler comes from the database and completes the key, so one Ktonr can have many rows, even
// with equal TelBez and Telefon.
inline constexpr field_layout ktel_fields[] = {
    {"Ktonr", ftInteger, 0},
    {"Zaehler", ftAutoInc, 0},
    {"TelBez", ftString, 20},
    {"Telefon", ftString, 20},
};
inline constexpr index_layout ktel_indexes[] = {
    {"idxPrimaryKey", "Ktonr;Zaehler", ixPrimary | ixUnique},
};
// Datum is the only ftDateTime in the schema and so keeps a time of day. An equality test against
// a bare date, which means midnight, misses an entry made at 14:30 that day.
inline constexpr field_layout knot_fields[] = {
    {"Ktonr", ftInteger, 0},
    {"Zaehler", ftAutoInc, 0},
    {"Gegenstand", ftString, 60},
    {"Datum", ftDateTime, 0},
    {"Formular", ftSmallint, 0},
    {"Positionen", ftSmallint, 0},
    {"Notiz", ftMemo, 1},
    {"Erledigt", ftBoolean, 0},
};
inline constexpr index_layout knot_indexes[] = {
    {"idxPrimaryKey", "Ktonr;Zaehler", ixPrimary | ixUnique},
    {"a_notes", "Gegenstand", ixCaseInsensitive},
};
// IBAN holds 22 characters here but 25 in sepa_st_fields and sepa_e_fields, so a value may fit
// there and not here.
inline constexpr field_layout kbk_fields[] = {
    {"Ktonr", ftInteger, 0},
    {"Nr", ftAutoInc, 0},
    {"Blz", ftString, 8},
    {"Konto", ftString, 10},
    {"EEliegtvor", ftBoolean, 0},
    {"IBAN", ftString, 22},
    {"Bic", ftString, 11},
    {"Kontoinh", ftString, 40},
    {"Bankname", ftString, 56},
};
// Ktonrn repeats the leading part of the primary key as an index of its own, not unique.
inline constexpr index_layout kbk_indexes[] = {
    {"idxPrimaryKey", "Ktonr;Nr", ixPrimary | ixUnique},
    {"Ktonrn", "Ktonr", ixCaseInsensitive},
};
// The auto-increment field is MNr, not Nr: the caller supplies Nr, and the database tells the rows
// under it apart.
inline constexpr field_layout kmandate_fields[] = {
    {"Nr", ftInteger, 0},
    {"MNr", ftAutoInc, 0},
    {"Art", ftInteger, 0},
    {"Mandat", ftMemo, 1},
    {"SignDate", ftDate, 0},
};
inline constexpr index_layout kmandate_indexes[] = {
    {"idxPrimaryKey", "Nr;MNr", ixPrimary | ixUnique},
};
// The EKkto fields (12 to 15) and VKkto fields (16 to 19) are four each but do not run parallel.
// Adding 4 to EKkto_ausland at 14 gives 18, which is VKkto_eu2; VKkto_ausland is at 19.
inline constexpr field_layout ast_fields[] = {
    {"Artikelnummer", ftString, 20},
    {"Warengruppe", ftSmallint, 0},
    {"Kurzbezeichnung", ftString, 80},
    {"Matchcode", ftString, 30},
    {"Beschreibung", ftMemo, 1},
    {"Bild", ftGraphic, 0},
    {"VKPreis", ftFloat, 0},
    {"Liefereinheit", ftString, 10},
    {"Preiseinheit", ftString, 5},
    {"V1_Name", ftString, 20},
    {"V2_Name", ftString, 20},
    {"Bilanzkonto", ftInteger, 0},
    {"EKkto_inland", ftInteger, 0},
    {"EKkto_eu", ftInteger, 0},
    {"EKkto_ausland", ftInteger, 0},
    {"EKkto_veraenderungen", ftInteger, 0},
    {"VKkto_inland", ftInteger, 0},
    {"VKkto_eu1", ftInteger, 0},
    {"VKkto_eu2", ftInteger, 0},
    {"VKkto_ausland", ftInteger, 0},
    {"Steuersatz", ftSmallint, 0},
    {"EA", ftSmallint, 0},
    {"ES", ftSmallint, 0},
    {"TRENNER", ftString, 3},
    {"Dreizehn", ftBoolean, 0},
    {"Lagerartikel", ftBoolean, 0},
};
// ART_ALPHA is the only index marked optional, so an AST table may exist without it, and code that
// selects it has to allow for that. ART_GRU orders by Warengruppe first and by Artikelnummer
// within it.
inline constexpr index_layout ast_indexes[] = {
    {"idxPrimaryKey", "Artikelnummer", ixPrimary | ixUnique},
    {"ART_GRU", "Warengruppe;Artikelnummer", 0},
    {"ART_ALPHA", "Matchcode", ixCaseInsensitive, true},
};
inline constexpr field_layout av1_fields[] = {
    {"Artikelnummer", ftString, 20},
    {"Nummer", ftSmallint, 0},
    {"Name", ftString, 40},
    {"VK_Zuschlag", ftFloat, 0},
};
// Nummer needs to be distinct only within its Artikelnummer: (A, 1) and (B, 1) can coexist, a
// second (A, 1) cannot.
inline constexpr index_layout av1_indexes[] = {
    {"idxPrimaryKey", "Artikelnummer;Nummer", ixPrimary | ixUnique},
};
// Var1Nummer sits at 1, where av1_fields has Nummer, and Nummer itself moves to 2, so the later
// fields are one place further on than in AV1.
inline constexpr field_layout av2_fields[] = {
    {"Artikelnummer", ftString, 20},
    {"Var1Nummer", ftSmallint, 0},
    {"Nummer", ftSmallint, 0},
    {"Name", ftString, 40},
    {"VK_Zuschlag", ftFloat, 0},
};
// The flag value is ixPrimary alone, which differs from the ixPrimary | ixUnique of av1_indexes.
// Comparing options between tables has to expect both forms.
inline constexpr index_layout av2_indexes[] = {
    {"idxPrimaryKey", "Artikelnummer;Var1Nummer;Nummer", ixPrimary},
};
// The two article columns differ in width: Artikelstamm has 20 characters, like Artikelnummer in
// ast_fields, while Artikelnummer here has 30. A value from this Artikelnummer may therefore be
// too long for the AST field of the same name.
inline constexpr field_layout aei_fields[] = {
    {"Artikelstamm", ftString, 20},
    {"Artikelnummer", ftString, 30},
    {"Barcode", ftString, 20},
    {"Bestand", ftFloat, 0},
    {"VKBestellt", ftFloat, 0},
    {"Mindestbestand", ftFloat, 0},
    {"EKMittel", ftFloat, 0},
    {"VKMittel", ftFloat, 0},
    {"Lagerartikel", ftBoolean, 0},
    {"Lagerstelle", ftString, 10},
    {"PersStueckkosten", ftFloat, 0},
    {"MatStueckKosten", ftFloat, 0},
    {"Gemeinkostenanteil", ftFloat, 0},
    {"Lieferzeit", ftSmallint, 0},
    {"VKGeliefert", ftFloat, 0},
    {"VKBerechnet", ftFloat, 0},
    {"EKbestellt", ftFloat, 0},
    {"EKgeliefert", ftFloat, 0},
    {"EKberechnet", ftFloat, 0},
    {"Wert", ftFloat, 0},
    {"BarcodeArt", ftSmallint, 0},
    {"PBestellt", ftFloat, 0},
    {"Inkludiert", ftString, 30},
    {"Gebinde", ftString, 10},
    {"IAnzahl", ftFloat, 0},
    {"Gramm", ftInteger, 0},
    {"MmL", ftInteger, 0},
    {"MmB", ftInteger, 0},
    {"MmH", ftInteger, 0},
    {"ELiefer", ftBoolean, 0},
    {"EBestell", ftBoolean, 0},
    {"ERech", ftBoolean, 0},
    {"Preisliste", ftBoolean, 0},
    {"STKLST", ftMemo, 1},
    {"Liefermail", ftMemo, 1},
};
// The index Artikel finds rows by Artikelnummer without knowing Artikelstamm, which the primary
// key needs first. Neither it nor Art_Barcode is unique, so both searches can return several rows.
inline constexpr index_layout aei_indexes[] = {
    {"idxPrimaryKey", "Artikelstamm;Artikelnummer", ixPrimary},
    {"Art_Barcode", "Barcode", ixCaseInsensitive},
    {"Artikel", "Artikelnummer", ixCaseInsensitive},
};
// Nine integers follow SNR, at 2 to 10. Being of one type, they give no warning when their order
// is mistaken, so check names when reaching them by position.
inline constexpr field_layout nrn_fields[] = {
    {"Artikel", ftString, 30},
    {"SNR", ftString, 20},
    {"EK", ftInteger, 0},
    {"PL", ftInteger, 0},
    {"UM", ftInteger, 0},
    {"VK", ftInteger, 0},
    {"LV", ftInteger, 0},
    {"LS", ftInteger, 0},
    {"LP", ftInteger, 0},
    {"VR", ftInteger, 0},
    {"ER", ftInteger, 0},
};
// The same SNR may occur under different Artikel, and a search by SNR alone has no index to use.
inline constexpr index_layout nrn_indexes[] = {
    {"idxPrimaryKey", "Artikel;SNR", ixPrimary | ixUnique},
};
// Lieferzeit is ftFloat here and ftSmallint in aei_fields, so a fraction such as 2.5 cannot be
// carried over unchanged.
inline constexpr field_layout ekliefer_fields[] = {
    {"Nr", ftInteger, 0},
    {"Artikel", ftString, 30},
    {"Bestell", ftString, 20},
    {"Rabatt", ftFloat, 0},
    {"Lieferzeit", ftFloat, 0},
    {"Preis", ftFloat, 0},
    {"Bezug", ftFloat, 0},
};
// The same pair is indexed both ways: from Nr to its Artikel values and from Artikel to its Nr
// values. ART therefore forbids nothing beyond the primary key; it is there for searches that
// start with Artikel.
inline constexpr index_layout ekliefer_indexes[] = {
    {"idxPrimaryKey", "Nr;Artikel", ixPrimary | ixUnique},
    {"ART", "Artikel;Nr", ixUnique},
};
// l_p_fields and umw_fields hold the same three entries in arrays of their own, so a field meant
// for all three tables has to be added three times.
inline constexpr field_layout p_l_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"KS", ftString, 10},
};
inline constexpr index_layout p_l_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
};
inline constexpr field_layout l_p_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"KS", ftString, 10},
};
inline constexpr index_layout l_p_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
};
inline constexpr field_layout umw_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"KS", ftString, 10},
};
inline constexpr index_layout umw_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
};
// Opens with the three fields of p_l_fields and appends Konto and PN, so positions 0 to 2 mean the
// same in both.
inline constexpr field_layout l_v_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"KS", ftString, 10},
    {"Konto", ftInteger, 0},
    {"PN", ftInteger, 0},
};
inline constexpr index_layout l_v_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
};
// Extends l_v_fields by Kunde at the end. A copy by position from L_V would fill min(5, 6) = 5
// fields and leave Kunde unassigned.
inline constexpr field_layout l_s_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"KS", ftString, 10},
    {"Konto", ftInteger, 0},
    {"PN", ftInteger, 0},
    {"Kunde", ftInteger, 0},
};
inline constexpr index_layout l_s_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary | ixUnique},
};
// Five rows of company_table_layouts point here, so a new field or width changes P_LPOS, L_PPOS,
// UMWPOS, L_VPOS and L_SPOS together.
inline constexpr field_layout p_lpos_fields[] = {
    {"Nr", ftInteger, 0},
    {"Artikel", ftString, 30},
    {"Anzahl", ftFloat, 0},
    {"Preis", ftFloat, 0},
};
// With no counter in the key, an Artikel can stand only once under a Nr. A further quantity has to
// be added to the existing row, as a second one is refused.
inline constexpr index_layout p_lpos_indexes[] = {
    {"idxPrimaryKey", "Nr;Artikel", ixPrimary | ixUnique},
};
// From here to dpn the arrays come in pairs: the _st table is keyed by its number alone, and the
// partner's key begins with a field of the same name, type and width. Change that field in both or
// the values no longer match.
inline constexpr field_layout dinv_st_fields[] = {
    {"Nr", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"PN", ftInteger, 0},
    {"GWert", ftFloat, 0},
};
inline constexpr index_layout dinv_st_indexes[] = {
    {"idxPrimaryKey", "Nr", ixPrimary},
};
inline constexpr field_layout dinv_fields[] = {
    {"Nr", ftInteger, 0},
    {"Artikel", ftString, 30},
    {"EWert", ftFloat, 0},
    {"Bestand", ftFloat, 0},
};
// Artikel completes the key, so each Artikel has at most one EWert and Bestand per Nr.
inline constexpr index_layout dinv_indexes[] = {
    {"idxPrimaryKey", "Nr;Artikel", ixPrimary},
};
// Nummer is text, so it sorts by character: "10" comes before "9", while "00000009" comes before
// "00000010". Finding the highest number by index order works only with equal lengths.
inline constexpr field_layout dta_st_fields[] = {
    {"Nummer", ftString, 8},
    {"Datum", ftDate, 0},
    {"Art", ftSmallint, 0},
    {"Konto", ftString, 10},
    {"BLZ", ftString, 8},
    {"Zielpfad", ftString, 128},
    {"VolumeId", ftString, 10},
    {"MaxFaellig", ftDate, 0},
};
inline constexpr index_layout dta_st_indexes[] = {
    {"idxPrimaryKey", "Nummer", ixPrimary},
};
inline constexpr field_layout dta_fields[] = {
    {"Nummer", ftString, 8},
    {"Referenz", ftInteger, 0},
    {"PN", ftInteger, 0},
    {"Inhaber", ftString, 40},
    {"Konto", ftString, 10},
    {"BLZ", ftString, 8},
    {"Betrag", ftFloat, 0},
    {"Verwendung", ftString, 40},
    {"FiBu", ftInteger, 0},
};
// Referenz is a plain integer that the caller supplies, and it may occur once within a Nummer.
inline constexpr index_layout dta_indexes[] = {
    {"idxPrimaryKey", "Nummer;Referenz", ixPrimary},
};
// ENr at 1 pushes Datum to 2, whereas dta_st_fields has Datum at 1.
inline constexpr field_layout dse_st_fields[] = {
    {"Nummer", ftString, 8},
    {"ENr", ftString, 10},
    {"Datum", ftDate, 0},
    {"Konto", ftString, 10},
    {"BLZ", ftString, 8},
};
inline constexpr index_layout dse_st_indexes[] = {
    {"idxPrimaryKey", "Nummer", ixPrimary},
};
// Without a BLZ, the fields after Konto stand one place earlier than in dta_fields: Betrag is 5
// here and 6 there.
inline constexpr field_layout dse_fields[] = {
    {"Nummer", ftString, 8},
    {"Referenz", ftInteger, 0},
    {"PN", ftInteger, 0},
    {"Bank", ftString, 20},
    {"Konto", ftString, 10},
    {"Betrag", ftFloat, 0},
    {"Verwendung", ftString, 40},
    {"FiBu", ftInteger, 0},
    {"SNr", ftString, 15},
};
inline constexpr index_layout dse_indexes[] = {
    {"idxPrimaryKey", "Nummer;Referenz", ixPrimary},
};
inline constexpr field_layout dzl_st_fields[] = {
    {"Nummer", ftString, 8},
    {"Datum", ftDate, 0},
    {"MaxFaellig", ftDate, 0},
};
inline constexpr index_layout dzl_st_indexes[] = {
    {"idxPrimaryKey", "Nummer", ixPrimary},
};
// Art at 1 shifts Referenz to FiBu one place on from dse_fields, so Betrag is 6 instead of 5; SNr
// has no counterpart here.
inline constexpr field_layout dzl_fields[] = {
    {"Nummer", ftString, 8},
    {"Art", ftSmallint, 0},
    {"Referenz", ftInteger, 0},
    {"PN", ftInteger, 0},
    {"Bank", ftString, 20},
    {"Konto", ftString, 10},
    {"Betrag", ftFloat, 0},
    {"Verwendung", ftString, 40},
    {"FiBu", ftInteger, 0},
};
// Art in the key lets one Referenz occur once for each Art: ("5", 1, 77) and ("5", 2, 77) are both
// accepted.
inline constexpr index_layout dzl_indexes[] = {
    {"idxPrimaryKey", "Nummer;Art;Referenz", ixPrimary},
};
// Zielpfad is a memo here but a 128-character string in dta_st_fields and dpn_st_fields, so code
// shared between them has to handle both types.
inline constexpr field_layout sepa_st_fields[] = {
    {"Nummer", ftString, 10},
    {"Datum", ftDate, 0},
    {"Art", ftSmallint, 0},
    {"IBAN", ftString, 25},
    {"BIC", ftString, 11},
    {"Zielpfad", ftMemo, 1},
    {"MaxFaellig", ftDate, 0},
};
inline constexpr index_layout sepa_st_indexes[] = {
    {"idxPrimaryKey", "Nummer", ixPrimary},
};
// Inhaber has 70 characters against 40 in dta_fields, and Verwendung is a memo instead of a
// 40-character string, so contents from here may not fit into DTA.
inline constexpr field_layout sepa_e_fields[] = {
    {"Nummer", ftString, 10},
    {"Referenz", ftInteger, 0},
    {"PN", ftInteger, 0},
    {"Inhaber", ftString, 70},
    {"IBAN", ftString, 25},
    {"BIC", ftString, 11},
    {"Betrag", ftFloat, 0},
    {"Verwendung", ftMemo, 1},
    {"FiBu", ftInteger, 0},
    {"MRef", ftMemo, 1},
    {"Faellig", ftDate, 0},
    {"SignDat", ftDate, 0},
    {"MArt", ftInteger, 0},
};
inline constexpr index_layout sepa_e_indexes[] = {
    {"idxPrimaryKey", "Nummer;Referenz", ixPrimary},
};
// Nummer is an integer here, unlike the text Nummer of the preceding pairs, so 9 sorts before 10
// without padding.
inline constexpr field_layout dpn_st_fields[] = {
    {"Nummer", ftInteger, 0},
    {"Datum", ftDate, 0},
    {"Art", ftSmallint, 0},
    {"Zielpfad", ftString, 128},
    {"Startbeleg", ftInteger, 0},
};
inline constexpr index_layout dpn_st_indexes[] = {
    {"idxPrimaryKey", "Nummer", ixPrimary},
};
// Neighbours of equal type differ by a letter: BeDatum and BuDatum at 2 and 3, BetragN and BetragB
// at 8 and 9. A swap would pass every type check.
inline constexpr field_layout dpn_fields[] = {
    {"Nummer", ftInteger, 0},
    {"Index", ftAutoInc, 0},
    {"BeDatum", ftDate, 0},
    {"BuDatum", ftDate, 0},
    {"Beleg", ftInteger, 0},
    {"Soll", ftInteger, 0},
    {"Haben", ftInteger, 0},
    {"KAKS", ftString, 11},
    {"BetragN", ftFloat, 0},
    {"BetragB", ftFloat, 0},
    {"UStSatz", ftFloat, 0},
    {"UStBetrag", ftFloat, 0},
    {"Schl1", ftInteger, 0},
    {"Kommentar", ftString, 30},
    {"Referenz", ftInteger, 0},
    {"Art", ftSmallint, 0},
};
// The database-filled Index keeps rows apart, so two entries with otherwise equal contents can
// stand under one Nummer.
inline constexpr index_layout dpn_indexes[] = {
    {"idxPrimaryKey", "Nummer;Index", ixPrimary},
};
// The auto-increment is the only field, so adding a row yields a number and stores nothing else;
// there is no value for the caller to set.
inline constexpr field_layout gettemp_fields[] = {
    {"Index", ftAutoInc, 0},
};
inline constexpr index_layout gettemp_indexes[] = {
    {"idxPrimaryKey", "Index", ixPrimary | ixUnique},
};
// Positionen comes before Formular, at 5 and 6, as in eklief_fields and opposite to ekbest_fields.
inline constexpr field_layout sbr_fields[] = {
    {"Index", ftAutoInc, 0},
    {"Datum", ftDate, 0},
    {"Betreff", ftString, 60},
    {"Empfaenger", ftMemo, 1},
    {"Text", ftMemo, 1},
    {"Positionen", ftSmallint, 0},
    {"Formular", ftSmallint, 0},
};
inline constexpr index_layout sbr_indexes[] = {
    {"idxPrimaryKey", "Index", ixPrimary | ixUnique},
};
// EINSTELLUNGEN and EUD both point at this array, so a change made for one alters the other as
// well.
inline constexpr field_layout einstellungen_fields[] = {
    {"Art", ftInteger, 0},
    {"Ab", ftDate, 0},
    {"Wert", ftString, 255},
    {"Feld", ftGraphic, 0},
    {"Inhalt", ftString, 100},
};
// Ab is part of the key, so one Art can have several rows with different dates, and a search by
// Art alone has to choose among them.
inline constexpr index_layout einstellungen_indexes[] = {
    {"idxPrimaryKey", "Art;Ab", ixPrimary},
};
// Text takes the place of a T1: the five memos stand at 3 to 7, with Tn at n + 2, so T4 is at 6.
inline constexpr field_layout itxt_fields[] = {
    {"Name", ftString, 25},
    {"Nr", ftAutoInc, 0},
    {"Verwendung", ftString, 100},
    {"Text", ftMemo, 1},
    {"T2", ftMemo, 1},
    {"T3", ftMemo, 1},
    {"T4", ftMemo, 1},
    {"T5", ftMemo, 1},
};
inline constexpr index_layout itxt_indexes[] = {
    {"idxPrimaryKey", "Name;Nr", ixPrimary},
};
// The ten texts form five pairs from 14 on, and Text2 is the second half of the first pair, not
// the start of the T2 pair. Tn_m is at 14 + 2(n - 1) + (m - 1), so T3_2 is at 14 + 4 + 1 = 19. The
// seven flags at 7 to 13 are independent, and the layout does not keep two from being set
// together.
inline constexpr field_layout iza_fields[] = {
    {"Index", ftAutoInc, 0},
    {"Name", ftString, 20},
    {"Frist", ftSmallint, 0},
    {"Skonto1", ftFloat, 0},
    {"Skontofrist1", ftSmallint, 0},
    {"Skonto2", ftFloat, 0},
    {"Skontofrist2", ftSmallint, 0},
    {"EinzugWM", ftBoolean, 0},
    {"Scheck", ftBoolean, 0},
    {"Kreditkarte", ftBoolean, 0},
    {"Einzug", ftBoolean, 0},
    {"Bar", ftBoolean, 0},
    {"PostNN", ftBoolean, 0},
    {"NN", ftBoolean, 0},
    {"Text", ftString, 255},
    {"Text2", ftString, 255},
    {"T2_1", ftString, 255},
    {"T2_2", ftString, 255},
    {"T3_1", ftString, 255},
    {"T3_2", ftString, 255},
    {"T4_1", ftString, 255},
    {"T4_2", ftString, 255},
    {"T5_1", ftString, 255},
    {"T5_2", ftString, 255},
};
// Only Index is unique, so two rows may share a Name and a lookup by Name can be ambiguous.
inline constexpr index_layout iza_indexes[] = {
    {"idxPrimaryKey", "Index", ixPrimary},
};
// The hyphen in USt-Berechnung makes quoting necessary in SQL, where the bare text would read as a
// subtraction.
inline constexpr field_layout iva_fields[] = {
    {"Index", ftAutoInc, 0},
    {"Name", ftString, 20},
    {"Kostenvorgabe", ftFloat, 0},
    {"USt-Berechnung", ftBoolean, 0},
    {"F_VKinland", ftInteger, 0},
    {"F_VKegstpfl", ftInteger, 0},
    {"F_VKegstfrei", ftInteger, 0},
    {"F_VKausland", ftInteger, 0},
};
inline constexpr index_layout iva_indexes[] = {
    {"idxPrimaryKey", "Index", ixPrimary},
};
inline constexpr field_layout il_fields[] = {
    {"KFZ", ftString, 3},
    {"Land", ftString, 30},
    {"Status", ftSmallint, 0},
    {"Waehrung", ftString, 15},
    {"Waehrungskuerzel", ftString, 5},
    {"SozKennziffer", ftString, 3},
    {"Vorwahl", ftString, 5},
};
// The key is text supplied by the caller, not a generated number, so changing KFZ changes the
// identity of the row.
inline constexpr index_layout il_indexes[] = {
    {"idxPrimaryKey", "KFZ", ixPrimary},
};
// The widths 8, 56 and 11 equal those of Blz, Bankname and Bic in kbk_fields, so values fit when
// copied between the two.
inline constexpr field_layout ibk_fields[] = {
    {"Blz", ftString, 8},
    {"Bank", ftString, 56},
    {"BIC", ftString, 11},
};
inline constexpr index_layout ibk_indexes[] = {
    {"idxPrimaryKey", "Blz", ixPrimary},
};
// T1 to T5 stand at 3 to 7, so Tn is at n + 2. At 520 characters, UnterartBez is the widest string
// field in the schema.
inline constexpr field_layout sprache_fields[] = {
    {"Art", ftInteger, 0},
    {"Unterart", ftInteger, 0},
    {"UnterartBez", ftString, 520},
    {"T1", ftString, 50},
    {"T2", ftString, 50},
    {"T3", ftString, 50},
    {"T4", ftString, 50},
    {"T5", ftString, 50},
};
// Unterart is numbered within its Art, so both values are needed to reach a single row.
inline constexpr index_layout sprache_indexes[] = {
    {"idxPrimaryKey", "Art;Unterart", ixPrimary},
};

// The size has to match the rows by hand: a row too many does not compile, but one too few leaves
// an entry with empty names and empty spans at the end. Each row lists upper-case name, stored
// name, fields and indexes; swapping the two names of "KK" and "Kk" would compile and make the
// lookup fail.
inline constexpr std::array<table_layout, 72> company_table_layouts{{
    {"VK", "VK", vk_fields, vk_indexes},
    {"VKPOS", "VKPOS", vkpos_fields, vkpos_indexes},
    {"VKART", "VKART", vkart_fields, vkart_indexes},
    {"VKANG", "VKANG", vkang_fields, vkang_indexes},
    {"VKBEST", "VKBEST", vkbest_fields, vkbest_indexes},
    {"VKLIEF", "VKLIEF", vklief_fields, vklief_indexes},
    {"VKRECH", "VKRECH", vkrech_fields, vkrech_indexes},
    {"VKUST", "VKUST", vkust_fields, vkust_indexes},
    {"VKZ", "VKZ", vkz_fields, vkz_indexes},
    {"VKZST", "VKZST", vkzst_fields, vkzst_indexes},
    {"VKRET", "VKRET", vkret_fields, vkret_indexes},
    {"MAHN", "MAHN", mahn_fields, mahn_indexes},
    {"LOE", "LOE", loe_fields, loe_indexes},
    {"LOE_Z", "LOE_Z", loe_z_fields, loe_z_indexes},
    {"MU_STA", "MU_STA", mu_sta_fields, mu_sta_indexes},
    {"MU_POS", "Mu_Pos", mu_pos_fields, mu_pos_indexes},
    {"MU_VAR", "MU_VAR", mu_var_fields, mu_var_indexes},
    {"EK", "EK", ek_fields, ek_indexes},
    {"EKPOS", "EKPOS", ekpos_fields, ekpos_indexes},
    {"EKART", "EKART", ekart_fields, ekart_indexes},
    {"EKBEST", "EKBEST", ekbest_fields, ekbest_indexes},
    {"EKBESTAE", "EKBESTAE", ekbestae_fields, ekbestae_indexes},
    {"EKLIEF", "EKLIEF", eklief_fields, eklief_indexes},
    {"EKRECH", "EKRECH", ekrech_fields, ekrech_indexes},
    {"EKUST", "EKUST", ekust_fields, ekust_indexes},
    {"EKZ", "EKZ", ekz_fields, ekz_indexes},
    {"EKRET", "EKRET", ekret_fields, ekret_indexes},
    {"KK", "Kk", kk_fields, kk_indexes},
    {"KADR", "KADR", kadr_fields, kadr_indexes},
    {"KAN", "KAN", kan_fields, kan_indexes},
    {"KTEL", "KTEL", ktel_fields, ktel_indexes},
    {"KNOT", "KNOT", knot_fields, knot_indexes},
    {"KBK", "KBK", kbk_fields, kbk_indexes},
    {"KMANDATE", "KMANDATE", kmandate_fields, kmandate_indexes},
    {"AST", "AST", ast_fields, ast_indexes},
    {"AV1", "AV1", av1_fields, av1_indexes},
    {"AV2", "AV2", av2_fields, av2_indexes},
    {"AEI", "AEI", aei_fields, aei_indexes},
    {"NRN", "NRN", nrn_fields, nrn_indexes},
    {"EKLIEFER", "EKLIEFER", ekliefer_fields, ekliefer_indexes},
    {"P_L", "P_L", p_l_fields, p_l_indexes},
    {"L_P", "L_P", l_p_fields, l_p_indexes},
    {"UMW", "UMW", umw_fields, umw_indexes},
    {"L_V", "L_V", l_v_fields, l_v_indexes},
    {"L_S", "L_S", l_s_fields, l_s_indexes},
    {"P_LPOS", "P_LPOS", p_lpos_fields, p_lpos_indexes},
    {"DINV_ST", "DINV_ST", dinv_st_fields, dinv_st_indexes},
    {"DINV", "DINV", dinv_fields, dinv_indexes},
    {"DTA_ST", "DTA_ST", dta_st_fields, dta_st_indexes},
    {"DTA", "DTA", dta_fields, dta_indexes},
    {"DSE_ST", "DSE_ST", dse_st_fields, dse_st_indexes},
    {"DSE", "DSE", dse_fields, dse_indexes},
    {"DZL_ST", "DZL_ST", dzl_st_fields, dzl_st_indexes},
    {"DZL", "DZL", dzl_fields, dzl_indexes},
    {"SEPA_ST", "SEPA_ST", sepa_st_fields, sepa_st_indexes},
    {"SEPA_E", "SEPA_E", sepa_e_fields, sepa_e_indexes},
    {"DPN_ST", "DPN_ST", dpn_st_fields, dpn_st_indexes},
    {"DPN", "DPN", dpn_fields, dpn_indexes},
    {"GETTEMP", "GETTEMP", gettemp_fields, gettemp_indexes},
    {"SBR", "SBR", sbr_fields, sbr_indexes},
    {"EINSTELLUNGEN", "EINSTELLUNGEN", einstellungen_fields, einstellungen_indexes},
    {"EUD", "EUD", einstellungen_fields, einstellungen_indexes},
    {"ITXT", "ITXT", itxt_fields, itxt_indexes},
    {"IZA", "IZA", iza_fields, iza_indexes},
    {"IVA", "IVA", iva_fields, iva_indexes},
    {"IL", "IL", il_fields, il_indexes},
    {"IBK", "IBK", ibk_fields, ibk_indexes},
    {"SPRACHE", "sprache", sprache_fields, sprache_indexes},
    {"L_PPOS", "L_PPOS", p_lpos_fields, p_lpos_indexes},
    {"UMWPOS", "UMWPOS", p_lpos_fields, p_lpos_indexes},
    {"L_VPOS", "L_VPOS", p_lpos_fields, p_lpos_indexes},
    {"L_SPOS", "L_SPOS", p_lpos_fields, p_lpos_indexes},
}};

}  // namespace layouts

// All 72 tables the schema writer knows.
inline std::span<const table_layout> company_tables() { return layouts::company_table_layouts; }
// By upper-case name; nullptr when the schema has no such table.
const table_layout* find_table_layout(std::string_view upper_name);

}  // namespace data
