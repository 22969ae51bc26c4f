// Payment-file runs under a fixed clock: the entries and their purposes,
// the due dates of debits and transfers, the 90-entry limit, cheques by
// kind of bank, due payments, and the run numbers of a day.

#include <filesystem>
#include <vector>

#include "app/data/D1_.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

using namespace rules_test;

// Friday, 5 January 2024, at 10:00. The time of day is kept on purpose: stored due dates are
// compared through DateOf, which shows that entries hold the bare date.
const TDateTime today = EncodeDate(2024, 1, 5) + 10.0 / 24;
// Shows up in the payment purposes as "v.03.04.2023".
const TDateTime invoiced = EncodeDate(2023, 4, 3);
// Both IBANs contain the bank code and account number of the connections made in seed: 37040044
// with 532013000, and 10000000 with 222222, each account padded with zeros to ten digits.
constexpr const char* first_iban = "DE89370400440532013000";
constexpr const char* second_iban = "DE02100000000000222222";

// Adds a sales invoice under its stored number. Purposes print numbers with the company's offset
// added, so expected texts are built with getOffset.
void invoice(TC1& c1, int vorgang, int nr) {
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  c1.VKRECH.FieldByName("Datum").SetAsDateTime(invoiced);
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(100);
  c1.VKRECH.Post();
}

// Account, bank and IBAN are independent of each other, so a receipt can name one connection by
// IBAN and another by account. A mandat of 0 means none.
struct receipt_row {
  int nr, kunde, art;
  std::string iban{}, konto{}, bank{};
  int mandat = 0;
  std::vector<int> rechnungen{};
};

// Writes one payment row and then one VKZ row for each invoice it settles. An empty rechnungen
// leaves a payment without invoices. Date and amount are fixed, and the date lies before the
// cut-off the debit test uses.
void receipt(TC1& c1, const receipt_row& r) {
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(r.nr);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(r.kunde);
  c1.VKZST.FieldByName("Art").SetAsInteger(r.art);
  c1.VKZST.FieldByName("Datum").SetAsDateTime(EncodeDate(2023, 4, 10));
  c1.VKZST.FieldByName("Betrag").SetAsFloat(200);
  c1.VKZST.FieldByName("ZMiban").SetAsString(r.iban);
  c1.VKZST.FieldByName("ZMkto").SetAsString(r.konto);
  c1.VKZST.FieldByName("ZMbank").SetAsString(r.bank);
  c1.VKZST.FieldByName("ZMnr").SetAsString("S" + IntToStr(r.nr));
  c1.VKZST.FieldByName("ZMMandat").SetAsInteger(r.mandat);
  c1.VKZST.Post();
  for (int re : r.rechnungen) {
    c1.VKZ.Append();
    c1.VKZ.FieldByName("Nr").SetAsInteger(r.nr);
    c1.VKZ.FieldByName("Rechnung").SetAsInteger(re);
    c1.VKZ.Post();
  }
}

// Returns the purchase invoice's number.
int supplier_invoice(TC1& c1, int vorgang, const std::string& rechnung) {
  c1.EKRECH.Append();
  c1.EKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
  c1.EKRECH.FieldByName("Rechnung").SetAsString(rechnung);
  c1.EKRECH.FieldByName("Datum").SetAsDateTime(invoiced);
  c1.EKRECH.Post();
  // The number is not set here but assigned when the row is stored, so it is read after Post while
  // the table still stands on the new row.
  return c1.EKRECH.FieldByName("Nr").AsInteger();
}

// Returns the payment's number.
int supplier_payment(TC1& c1, int lieferant, int rechnung, int art, TDateTime faellig) {
  c1.EKZ.Append();
  c1.EKZ.FieldByName("Lieferant").SetAsInteger(lieferant);
  c1.EKZ.FieldByName("Rechnung").SetAsInteger(rechnung);
  c1.EKZ.FieldByName("Art").SetAsInteger(art);
  c1.EKZ.FieldByName("Zahlung").SetAsFloat(50);
  c1.EKZ.FieldByName("Faellig").SetAsDateTime(faellig);
  c1.EKZ.Post();
  return c1.EKZ.FieldByName("Nr").AsInteger();
}

// Only the run's header is stored, which is all the numbering functions need to find a number
// taken.
void header(TVDRTable& runs, const std::string& nummer) {
  runs.Append();
  runs.FieldByName("Nummer").SetAsString(nummer);
  runs.Post();
}

// The entries of run nummer in key order.
std::vector<int> referenzen(TVDRTable& entries, const std::string& nummer) {
  std::vector<int> rows;
  // A search by the leading key field alone lands on the first entry of the run. The loop then
  // reads on until the number changes, so the table no longer stands on the first entry
  // afterwards. An unknown run gives an empty result.
  if (!entries.FindKey({TVariant(nummer)})) return rows;
  for (; !entries.Eof() && entries.FieldByName("Nummer").AsString() == nummer; entries.Next())
    rows.push_back(entries.FieldByName("Referenz").AsInteger());
  return rows;
}

class PaymentRuns : public company_suite<PaymentRuns> {
 public:
  static void seed(TC1& c1) {
    party(c1, 10001, 1, "Muster", "Süd");
    bank_connection(c1, 10001, {"37040044", "532013000", first_iban, "COBADEFFXXX", true});
    // bank_connection leaves KBK on the row it added, and the edit and both mandates rely on that.
    // They therefore have to come before the second connection is made.
    c1.KBK.Edit();
    // The semicolon is there to be replaced: entries show "Muster, Inhaber".
    c1.KBK.FieldByName("Kontoinh").SetAsString("Muster; Inhaber");
    c1.KBK.Post();
    recurring_ = mandate(c1, c1.KBK.FieldByName("Nr").AsInteger(), 4, "MREF-1", EncodeDate(2020, 1, 1));
    business_ = mandate(c1, c1.KBK.FieldByName("Nr").AsInteger(), 13, "MREF-2", EncodeDate(2020, 1, 1));
    bank_connection(c1, 10001, {"10000000", "222222", second_iban, "MARKDEF1100", true});
    c1.KBK.Edit();
    c1.KBK.FieldByName("Kontoinh").SetAsString("Zweites Konto");
    c1.KBK.Post();
    sales_operation(c1, 5001, 10001, 1);
    invoice(c1, 5001, 2001);
    invoice(c1, 5001, 2002);
    // 7001 and 7003 are debits with a recurring and a business mandate, 7002 names a mandate that
    // does not exist, and 7004 and 7005 are cheques whose bank is a bank code or a card name. 7001
    // mixes the second IBAN with the first account, which shows which of the two each file format
    // goes by.
    receipt(c1, {7001, 10001, 5, second_iban, "532013000", "37040044", recurring_, {2001, 2002}});
    receipt(c1, {7002, 10001, 5, second_iban, "222222", "10000000", 99999, {2001}});
    receipt(c1, {7003, 10001, 5, first_iban, "532013000", "37040044", business_, {}});
    receipt(c1, {7004, 10001, 4, "", "1", "37040044", 0, {2002}});
    receipt(c1, {7005, 10001, 4, "", "1", "VISA Karte", 0, {2002}});

    party(c1, 20001, 1, "Lieferant");
    ASSERT_TRUE(c1.KK.FindKey({TVariant(20001)}));
    c1.KK.Edit();
    c1.KK.FieldByName("EigKundennummer").SetAsString("K-77");
    c1.KK.Post();
    bank_connection(c1, 20001, {"37040044", "4711", first_iban, "COBADEFFXXX", false});
    purchase_operation(c1, 6001, 20001, 1);
    party(c1, 20002, 1, "Ohne Bank");
    purchase_operation(c1, 6002, 20002, 1);
  }

 protected:
  // Static because seed is static. The mandate numbers are assigned during seeding and needed
  // again by the tests.
  static inline int recurring_ = 0, business_ = 0;
};

TEST_F(PaymentRuns, DebitsCarryMandateAndPurposeOfTheirInvoices) {
  rtl::scoped_clock clock(today);
  const TDateTime bis = EncodeDate(2023, 12, 31);
  const std::string re = IntToStr(2001 + c1().getOffset(73)), re2 = IntToStr(2002 + c1().getOffset(73));
  const std::string vg = IntToStr(5001 + c1().getOffset(75));
  // Making the run twice under one number still leaves one entry, so a repeated run replaces its
  // entries. 7002 drops out for lack of a mandate and 7003 because its mandate is of the business
  // kind.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(c1().makeSEPA("20240105L1", 5, bis, 5, false, "BY", false), 1);
  EXPECT_EQ(referenzen(c1().SEPA_E, "20240105L1"), std::vector<int>{7001});
  ASSERT_TRUE(c1().SEPA_E.FindKey({TVariant("20240105L1"), TVariant(7001)}));
  // A reference to the table, not to a row: after the later FindKey the same name reads the entry
  // of the F1 run.
  TVDRTable& e = c1().SEPA_E;
  EXPECT_EQ(e.FieldByName("Verwendung").AsString(),
            "Ku 10001 Re " + re + "-" + vg + " v.03.04.2023Re " + re2 + "-" + vg + " v.03.04.2023");
  // The holder follows the receipt's IBAN, although the mandate hangs on the first connection.
  EXPECT_EQ(e.FieldByName("Inhaber").AsString(), "Zweites Konto");
  EXPECT_EQ(e.FieldByName("MRef").AsString(), "MREF-1");
  EXPECT_EQ(e.FieldByName("MArt").AsInteger(), 4);
  EXPECT_EQ(e.FieldByName("SignDat").AsDateTime(), EncodeDate(2020, 1, 1));
  // Recurring debits fall due three bank days ahead, the business debit below only two.
  EXPECT_EQ(e.FieldByName("Faellig").AsDateTime(), DateOf(folgebanktag(today, 3, "BY")));
  EXPECT_EQ(e.FieldByName("FiBu").AsInteger(), 10001);

  EXPECT_EQ(c1().makeSEPA("20240105F1", 15, bis, 5, false, "BY", false), 1);
  ASSERT_TRUE(c1().SEPA_E.FindKey({TVariant("20240105F1"), TVariant(7003)}));
  EXPECT_EQ(e.FieldByName("Faellig").AsDateTime(), DateOf(folgebanktag(today, 2, "BY")));
  EXPECT_EQ(e.FieldByName("Inhaber").AsString(), "Muster, Inhaber");
  EXPECT_EQ(c1().makeSEPA("20240105X1", 7, bis, 5, false, "BY", false), 0);

  // This format needs no mandate, so all three receipts of kind 5 are taken, including 7002.
  EXPECT_EQ(c1().makeDTA("240105L1", 5, bis, 5, false), 3);
  ASSERT_TRUE(c1().DTA.FindKey({TVariant("240105L1"), TVariant(7001)}));
  // Upper case, and cut to 40 characters. With offsets of 0 the text would be "KU 10001 RE
  // 2001-5001 V.03.04.2023 RE 20", ending inside the second invoice number.
  EXPECT_EQ(c1().DTA.FieldByName("Verwendung").AsString(),
            Copy(upstr("Ku 10001 RE " + re + "-" + vg + " v.03.04.2023 RE " + re2 + "-" + vg + " v.03.04.2023 "), 1,
                 40));
  // Found through the account number here, hence the first connection's holder and not "Zweites
  // Konto".
  EXPECT_EQ(c1().DTA.FieldByName("Inhaber").AsString(), "MUSTER, INHABER");
  EXPECT_EQ(c1().DTA.FieldByName("BLZ").AsString(), "37040044");
}

TEST_F(PaymentRuns, ChequesByKindOfBank) {
  // The second argument picks the kind of bank: 0 takes the cheque with a numeric bank code, 1 the
  // one with a card name.
  EXPECT_EQ(c1().makeDSE("240105S1", 0), 1);
  EXPECT_EQ(referenzen(c1().DSE, "240105S1"), std::vector<int>{7004});
  EXPECT_EQ(c1().makeDSE("240105S2", 1), 1);
  EXPECT_EQ(referenzen(c1().DSE, "240105S2"), std::vector<int>{7005});
  // Reads the row referenzen stopped on. S2 is the last run in key order, so reaching the end
  // leaves the table on its only entry.
  EXPECT_EQ(c1().DSE.FieldByName("Bank").AsString(), "VISA Karte");
  EXPECT_EQ(c1().DSE.FieldByName("SNr").AsString(), "S7005");
  EXPECT_EQ(c1().DSE.FieldByName("Verwendung").AsString(),
            "KU 10001 RE " + IntToStr(2002 + c1().getOffset(73)) + "-" + IntToStr(5001 + c1().getOffset(75)));
}

TEST_F(PaymentRuns, TransfersWithSupplierReferencesAndDueDates) {
  rtl::scoped_clock clock(today);
  // A payment already overdue is moved to the day after today, while later due dates are kept. An
  // invoice number of exactly 13 digits becomes the whole purpose; the neighbours with 12 and 14
  // digits get the usual text with customer number and date.
  const struct {
    const char* rechnung;
    TDateTime faellig;
    std::string purpose;
    TDateTime due;
  } cases[] = {
      {"R-12", today - 1, "Ku K-77 Re R-12 v.03.04.2023", EncodeDate(2024, 1, 6)},
      {"1234567890123", today + 3, "1234567890123", today + 3},
      {"123456789012", today + 3, "Ku K-77 Re 123456789012 v.03.04.2023", today + 3},
      {"12345678901234", today + 3, "Ku K-77 Re 12345678901234 v.03.04.2023", today + 3},
  };
  std::vector<int> payments;
  for (const auto& c : cases)
    payments.push_back(supplier_payment(c1(), 20001, supplier_invoice(c1(), 6001, c.rechnung), 2, c.faellig));
  EXPECT_EQ(c1().makeSEPA("20240105U1", 51, today + 10, 2, false, "BY", false), 4);
  for (size_t i = 0; i < payments.size(); ++i) {
    ASSERT_TRUE(c1().SEPA_E.FindKey({TVariant("20240105U1"), TVariant(payments[i])}));
    EXPECT_EQ(c1().SEPA_E.FieldByName("Verwendung").AsString(), cases[i].purpose) << i;
    EXPECT_EQ(c1().SEPA_E.FieldByName("Faellig").AsDateTime(), DateOf(cases[i].due)) << i;
    EXPECT_EQ(c1().SEPA_E.FieldByName("IBAN").AsString(), first_iban);
    // Transfers carry no mandate reference.
    EXPECT_EQ(c1().SEPA_E.FieldByName("MRef").AsString(), "");
  }
  EXPECT_EQ(c1().makeDTA("240105U1", 51, today + 10, 2, false), 4);
  ASSERT_TRUE(c1().DTA.FindKey({TVariant("240105U1"), TVariant(payments[0])}));
  EXPECT_EQ(c1().DTA.FieldByName("Verwendung").AsString(), "KU K-77 RE R-12 V.03.04.2023");
  EXPECT_EQ(c1().DTA.FieldByName("Konto").AsString(), "4711");

  // Due payments: a cheque, and a transfer to a party without a bank.
  const int cheque = supplier_payment(c1(), 20001, payments[0], 7, today);
  const int no_bank = supplier_payment(c1(), 20002, 0, 6, today);
  // Due in 30 days and thus beyond the limit of 10, so it must not be counted.
  supplier_payment(c1(), 20002, 0, 6, today + 30);
  // Six are the four transfers from above, the cheque and the payment without a bank.
  EXPECT_EQ(c1().makeDZL("240105Z1", today + 10), 6);
  // The middle part of the key groups by kind of payment: 4 for the cheque (Art 7), 3 for Art 6.
  ASSERT_TRUE(c1().DZL.FindKey({TVariant("240105Z1"), TVariant(4), TVariant(cheque)}));
  EXPECT_EQ(c1().DZL.FieldByName("Bank").AsString(), "");
  ASSERT_TRUE(c1().DZL.FindKey({TVariant("240105Z1"), TVariant(3), TVariant(no_bank)}));
  // A missing bank does not drop the payment. The entry asks for the bank instead, and "N.N."
  // stands in for the missing customer number.
  EXPECT_EQ(c1().DZL.FieldByName("Bank").AsString(), "Bank eingeben!");
  EXPECT_EQ(c1().DZL.FieldByName("Verwendung").AsString(), "KU N.N. ");
}

TEST_F(PaymentRuns, NinetyEntriesAtMost) {
  rtl::scoped_clock clock(today);
  // What earlier runs found is in a file by now.
  for (c1().EKZ.First(); !c1().EKZ.Eof(); c1().EKZ.Next()) {
    c1().EKZ.Edit();
    c1().EKZ.FieldByName("Exported").SetAsString("X");
    c1().EKZ.Post();
  }
  std::vector<int> payments;
  // More than the limit, and all due within the five days asked for, so that only the limit can
  // shorten the run.
  for (int i = 0; i < 150; ++i) payments.push_back(supplier_payment(c1(), 20001, 0, 6, today + 2));
  // The last argument switches the limit on. The first 90 in key order are taken, and without the
  // limit the same run number yields all 150.
  EXPECT_EQ(c1().makeSEPA("20240105U2", 51, today + 5, 6, true, "BY", false), 90);
  const std::vector<int> made = referenzen(c1().SEPA_E, "20240105U2");
  EXPECT_EQ(made, std::vector<int>(payments.begin(), payments.begin() + 90));
  EXPECT_EQ(c1().makeSEPA("20240105U2", 51, today + 5, 6, false, "BY", false), 150);
  EXPECT_EQ(c1().makeDTA("240105U2", 51, today + 5, 6, true), 90);
}

TEST_F(PaymentRuns, RunNumbersOfTheDay) {
  rtl::scoped_clock clock(today);
  // L5 of the day before and L1 of the day after must not count: only L1 and L2 belong to today,
  // so L3 is next. Letters without a run start at 1.
  for (const char* n : {"20240104L5", "20240105L1", "20240105L2", "20240106L1"}) header(c1().SEPA_ST, n);
  for (const char* n : {"240105S1", "240105S2"}) header(c1().DSE_ST, n);
  // Uses up all nine single-digit numbers of the day. DZLgetnextnr then returns an empty string
  // and gives one message.
  for (int i = 1; i <= 9; ++i) header(c1().DZL_ST, "240105Z" + IntToStr(i));
  std::string l, u, f;
  c1().SEPAgetnextnrn(l, u, f);
  EXPECT_EQ(l, "20240105L3");
  EXPECT_EQ(u, "20240105U1");
  EXPECT_EQ(f, "20240105F1");
  c1().DTAgetnextnrn(l, u);
  EXPECT_EQ(l, "240105L1");
  EXPECT_EQ(u, "240105U1");
  EXPECT_EQ(c1().DSEgetnextnr(), "240105S3");
  // Earlier messages may be present, so only the increase is checked.
  const size_t before = messages().size();
  EXPECT_EQ(c1().DZLgetnextnr(), "");
  EXPECT_EQ(messages().size(), before + 1);
}

TEST_F(PaymentRuns, HoldersMandatesAndSmallLookups) {
  rtl::scoped_clock clock(today);
  EXPECT_EQ(c1().getinhabersepa(10001, second_iban), "Zweites Konto");
  EXPECT_EQ(c1().getinhaber(10001, "532013000"), "Muster, Inhaber");
  // An unknown account falls back to the party's name, an unknown party to an empty string.
  EXPECT_EQ(c1().getinhaber(10001, "999"), "Muster Süd");
  EXPECT_EQ(c1().getinhaber(77777, "999"), "");
  EXPECT_EQ(c1().geteigkundennr(20001), "K-77");
  EXPECT_EQ(c1().geteigkundennr(20002), "N.N.");
  EXPECT_EQ(c1().geteigkundennr(77777), "N.N.");
  std::string mref = "alt";
  TDateTime mdat = 1, fdat = 1;
  int mart = 99;
  // When the mandate is not found, the reference keeps its old value but both dates are reset to
  // 0.
  EXPECT_FALSE(c1().getmandatdata(0, 99999, today, "BY", mref, mdat, fdat, mart));
  EXPECT_EQ(mref, "alt");
  EXPECT_EQ(mdat, 0);
  EXPECT_EQ(fdat, 0);
  // A payment date after the due date by state moves the due date.
  EXPECT_TRUE(c1().getmandatdata(0, recurring_, today + 30, "BY", mref, mdat, fdat, mart));
  // Compared without DateOf, because fdat keeps the time of day that folgebanktag returns.
  EXPECT_EQ(fdat, folgebanktag(today + 30, 0, "BY"));
  EXPECT_EQ(mref, "MREF-1");
  EXPECT_EQ(mart, 4);
  c1().seteinstellung(92, EncodeDate(2000, 1, 1), "TRUE", "");
  EXPECT_TRUE(c1().drnf());
  // The same setting and date again, so this value takes the place of the first. Only upper-case
  // "TRUE" counts as set.
  c1().seteinstellung(92, EncodeDate(2000, 1, 1), "true", "");
  EXPECT_FALSE(c1().drnf());
}

TEST_F(PaymentRuns, CompanyFoldersAreMadeWithTheSlot) {
  const std::string base = c1().getaliaspath() + "/ablage";
  // The stored paths come with and without a closing slash. Either way the result is the path, one
  // slash and the slot padded to two digits: for slot 3, ".../pdf/" gives ".../pdf/03".
  const struct {
    int setting;
    std::string (TC1::*path)();
    std::string stored;
  } cases[] = {{45, &TC1::getpdfpath, base + "/pdf/"}, {44, &TC1::getzvpath, base + "/zv"},
               {43, &TC1::getqm17path, base + "/export"}};
  const std::string slot = c1().company_slot() < 10 ? "0" + IntToStr(c1().company_slot()) : IntToStr(c1().company_slot());
  for (const auto& c : cases) {
    c1().seteinstellung(c.setting, Now(), c.stored, "");
    const std::string folder = (c1().*c.path)();
    EXPECT_EQ(folder, (c.stored.back() == '/' ? c.stored.substr(0, c.stored.size() - 1) : c.stored) + "/" + slot);
    // Asking for the path also creates the folder, so no caller has to do it first.
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
}

}  // namespace
