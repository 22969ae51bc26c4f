// Accounts of the settings and of master articles, and the numbering of
// booking lists for the bookkeeping export.

#include "app/rules/C1Rules.h"
#include "platform/rtl/Format.h"

namespace {

// Reads and writes the account settings, picks the posting account of an article and prepares
// number and kind of the next booking list. An article's own account wins over the standard
// account, and the article is looked up by its master, the part before '*'. The kind of a list is
// a sum of bits, so each bit may be added or taken off just once.
constexpr int taxation_method_setting = 36;
// Kind bits of a booking list.
constexpr int list_invoices = 4, list_payments = 8, list_stock_vouchers = 16;
constexpr int target_v1 = 32, target_v2 = 64, target_print = 128;
constexpr int method_receipts_and_expenses = 2;
constexpr int default_selection = list_invoices + list_payments + list_stock_vouchers;

struct article_account {
  int art;
  const char* field;
  int standard_line;
};

constexpr article_account article_accounts[] = {
    {0, "VKkto_inland", 21},  {1, "VKkto_eu2", 23},     {2, "VKkto_eu1", 22},     {3, "VKkto_ausland", 24},
    {10, "EKkto_inland", 11}, {14, "EKkto_inland", 11}, {15, "EKkto_inland", 11}, {11, "EKkto_eu", 12},
    {12, "EKkto_eu", 12},     {13, "EKkto_ausland", 13}, {98, "Bilanzkonto", 1},  {99, "EKkto_veraenderungen", 2}};

std::string master_of(const std::string& artikel) { return artikel.substr(0, artikel.find('*')); }

// The target of the last list carries over to the next one.
int target_of(int kind) {
  for (int target : {target_v1, target_v2, target_print})
    if (kind & target) return target;
  return target_v1;
}

}  // namespace

// Numbers below 1000 move up by 2000, others stay: 21 is stored as setting 2021, 1021 as 1021.
void TC1Rules::setstandardkonto(int nr, int wert) {
  seteinstellung(nr < 1000 ? 2000 + nr : nr, 0, IntToStr(wert), "");
}

int TC1Rules::getartikelkonto(const std::string& a, int art, int& ka) {
  ka = 0;
  for (const article_account& entry : article_accounts) {
    if (entry.art != art) continue;
    int konto = AST.FindKey({TVariant(master_of(a))}) ? AST.FieldByName(entry.field).AsInteger() : 0;
    if (konto == 0) konto = getstandardkonto(entry.standard_line);
    ka = getstandardkonto(1000 + entry.standard_line);
    return konto;
  }
  return 0;
}

int TC1Rules::DPNgetnextnr(int& art, int& lastbel) {
  art = geteinstellung(taxation_method_setting, 0) + default_selection;
  lastbel = 0;
  int nummer = 1;
  DPN_ST.Last();
  if (!DPN_ST.IsEmpty()) {
    nummer = DPN_ST.FieldByName("Nummer").AsInteger() + 1;
    art += target_of(DPN_ST.FieldByName("Art").AsInteger());
  }
  DPN.Last();
  if (!DPN.IsEmpty()) lastbel = DPN.FieldByName("Beleg").AsInteger();
  if ((art & (target_v1 | target_v2 | target_print)) == 0) art += target_v1;
  // With method 2 and target 32, art is 2 + 28 + 32 = 62 here and becomes 42: payments alone
  // remain.
  if (art & method_receipts_and_expenses) art -= list_invoices + list_stock_vouchers;
  return nummer;
}

int TC1Rules::getArtikelsteuerschl(const std::string& artikelstamm) {
  return AST.FindKey({TVariant(artikelstamm)}) ? AST.FieldByName("Steuersatz").AsInteger() : 1;
}

bool TC1Rules::getArtikeldreizehn(const std::string& artikelstamm) {
  return AST.FindKey({TVariant(artikelstamm)}) && AST.FieldByName("Dreizehn").AsBoolean();
}
