/*
 * Appends rows to the company's tables for the rules' tests and supplies the fixture base that
 * lets a suite share one company. The helpers follow one pattern: append, set fields by name,
 * post. Posting leaves the table on the new row, which lets some of them read back a number the
 * table assigned. Those numbers tie rows together: the result of bank_connection is what mandate
 * expects as its connection. Suites derive from company_suite, passing themselves as the template
 * argument, and reach the company through its static accessors.
 */
#pragma once
// Rows the rules' tests put into the fixture company, one call per row.

#include <string>

#include "app/data/C1_.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace rules_test {

inline void party(TC1& c1, int nr, int anrede, const std::string& name1, const std::string& name2 = "") {
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(nr);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Anrede").SetAsInteger(anrede);
  c1.KK.FieldByName("Name1").SetAsString(name1);
  c1.KK.FieldByName("Name2").SetAsString(name2);
  c1.KK.Post();
}

// Defaults let a test name only the fields it cares about; the rest are written as empty strings
// and false.
struct connection {
  std::string blz{}, konto{}, iban{}, bic{};
  bool eeliegtvor = false;
};

// Returns the connection's number.
inline int bank_connection(TC1& c1, int ktonr, const connection& c) {
  c1.KBK.Append();
  c1.KBK.FieldByName("Ktonr").SetAsInteger(ktonr);
  c1.KBK.FieldByName("Blz").SetAsString(c.blz);
  c1.KBK.FieldByName("Konto").SetAsString(c.konto);
  c1.KBK.FieldByName("IBAN").SetAsString(c.iban);
  c1.KBK.FieldByName("Bic").SetAsString(c.bic);
  c1.KBK.FieldByName("EEliegtvor").SetAsBoolean(c.eeliegtvor);
  c1.KBK.Post();
  // Not set above, so it is the number the table gave the row. It can only be read after Post.
  return c1.KBK.FieldByName("Nr").AsInteger();
}

// Returns the mandate's number.
inline int mandate(TC1& c1, int connection, int art, const std::string& reference, TDateTime signed_on) {
  c1.KMANDATE.Append();
  // Nr holds the number of the bank connection here. The mandate's own number is MNr, which is
  // returned below.
  c1.KMANDATE.FieldByName("Nr").SetAsInteger(connection);
  c1.KMANDATE.FieldByName("Art").SetAsInteger(art);
  c1.KMANDATE.FieldByName("Mandat").SetAsString(reference);
  // A signing date of 0 means none. The field is then left unset, since 0 is itself a valid
  // TDateTime, a day in 1899.
  if (signed_on > 0) c1.KMANDATE.FieldByName("SignDate").SetAsDateTime(signed_on);
  c1.KMANDATE.Post();
  return c1.KMANDATE.FieldByName("MNr").AsInteger();
}

struct payment_method {
  std::string name{};
  int frist = 0;
  double skonto1 = 0, skonto2 = 0;
  int skontofrist1 = 0, skontofrist2 = 0;
  bool einzug = false, einzugwm = false, bar = false;
  std::string text{}, text2{}, t2_2{};
};

// Returns the method's Index.
inline int add_payment_method(TC1& c1, const payment_method& m) {
  TVDRTable& iza = c1.IZA;
  iza.Append();
  iza.FieldByName("Name").SetAsString(m.name);
  iza.FieldByName("Frist").SetAsInteger(m.frist);
  iza.FieldByName("Skonto1").SetAsFloat(m.skonto1);
  iza.FieldByName("Skonto2").SetAsFloat(m.skonto2);
  iza.FieldByName("Skontofrist1").SetAsInteger(m.skontofrist1);
  iza.FieldByName("Skontofrist2").SetAsInteger(m.skontofrist2);
  iza.FieldByName("Einzug").SetAsBoolean(m.einzug);
  iza.FieldByName("EinzugWM").SetAsBoolean(m.einzugwm);
  iza.FieldByName("Bar").SetAsBoolean(m.bar);
  // These flags have no counterpart in payment_method and are written as false explicitly, so the
  // row holds a definite value for each.
  for (const char* flag : {"Scheck", "Kreditkarte", "PostNN", "NN"}) iza.FieldByName(flag).SetAsBoolean(false);
  iza.FieldByName("Text").SetAsString(m.text);
  iza.FieldByName("Text2").SetAsString(m.text2);
  iza.FieldByName("T2_2").SetAsString(m.t2_2);
  iza.Post();
  // Assigned by the table and therefore read only after the post.
  return iza.FieldByName("Index").AsInteger();
}

inline void sales_operation(TC1& c1, int nr, int kunde, int zahlungsart) {
  c1.VK.Append();
  c1.VK.FieldByName("Nr").SetAsInteger(nr);
  c1.VK.FieldByName("Kunde").SetAsInteger(kunde);
  c1.VK.FieldByName("Zahlungsart").SetAsInteger(zahlungsart);
  c1.VK.Post();
}

inline void purchase_operation(TC1& c1, int nr, int lieferant, int za) {
  c1.EK.Append();
  c1.EK.FieldByName("Nr").SetAsInteger(nr);
  c1.EK.FieldByName("Lieferant").SetAsInteger(lieferant);
  c1.EK.FieldByName("ZA").SetAsInteger(za);
  c1.EK.Post();
}

inline void language_text(TC1& c1, int art, int unterart, const std::string& t1) {
  c1.SPRACHE.Append();
  c1.SPRACHE.FieldByName("Art").SetAsInteger(art);
  c1.SPRACHE.FieldByName("Unterart").SetAsInteger(unterart);
  c1.SPRACHE.FieldByName("T1").SetAsString(t1);
  c1.SPRACHE.Post();
}

}  // namespace rules_test

#include <gtest/gtest.h>

#include "app/data/testing/CompanyFixture.h"

namespace rules_test {

// One company for all cases of a suite; Suite::seed(c1) fills it once.
template <typename Suite>
class company_suite : public data::testing::shared_company<Suite, testing::Test> {
 protected:
  // The class name in front of company_ is required: the member lives in a base that depends on
  // the template parameter, where a plain name is not looked up.
  static TC1& c1() { return company_suite::company_->c1(); }
  // Collected over the whole suite, so a test that looks at the last message should first cause
  // one itself.
  static const std::vector<std::string>& messages() { return company_suite::company_->messages(); }
};

}  // namespace rules_test
