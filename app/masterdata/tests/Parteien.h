/*
 * Fills the company tables of a TC1 with four fixed parties, so that tests on both sides of an
 * exchange can expect the same values. The seeding function calls small helpers, each of which
 * appends and posts one row; the party number is what ties address, phone and bank rows to their
 * party. Nothing is kept here between calls, and nothing looks for rows already present, so
 * seeding belongs on a company that doesn't hold these numbers yet. The order of the calls is also
 * the order in which a party's phones and bank rows are appended.
 */
#pragma once
// The parties the export and import tests share: a customer with both
// phones, a supplier with a ";" in its name, a delivery address only and
// two bank rows (the second flagged), an internal party, and a customer
// whose first phone is labelled "Fax".

#include "app/data/C1_.h"

namespace masterdata_test {

struct parteien {
  static void party(TC1& c1, int nr, int art, int anrede, const char* name1, const char* name2,
                    const char* matchcode, const char* email = "", int konditionen = 0, int mahnkondition = 0) {
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(nr);
    c1.KK.FieldByName("Art").SetAsInteger(art);
    c1.KK.FieldByName("Anrede").SetAsInteger(anrede);
    c1.KK.FieldByName("Name1").SetAsString(name1);
    c1.KK.FieldByName("Name2").SetAsString(name2);
    c1.KK.FieldByName("Matchcode").SetAsString(matchcode);
    c1.KK.FieldByName("Email").SetAsString(email);
    c1.KK.FieldByName("Konditionen").SetAsInteger(konditionen);
    c1.KK.FieldByName("Mahnkondition").SetAsInteger(mahnkondition);
    // These four fields hang on the number and not on a parameter: only party 2 gets the first
    // two, only party 1 the free fields. A party added under another number gets empty strings
    // here.
    c1.KK.FieldByName("UStIdNr").SetAsString(nr == 2 ? "DE123456789" : "");
    c1.KK.FieldByName("Gewerbe").SetAsString(nr == 2 ? "Holzhandel" : "");
    c1.KK.FieldByName("Frei1").SetAsString(nr == 1 ? "A-1" : "");
    c1.KK.FieldByName("Frei2").SetAsString(nr == 1 ? "Stammkunde" : "");
    c1.KK.Post();
  }
  static void address(TC1& c1, int nr, int art, const char* strasse, const char* plz, const char* ort,
                      const char* land) {
    c1.KADR.Append();
    c1.KADR.FieldByName("Nr").SetAsInteger(nr);
    c1.KADR.FieldByName("Art").SetAsInteger(art);
    c1.KADR.FieldByName("Strasse").SetAsString(strasse);
    c1.KADR.FieldByName("IntPlz").SetAsString(plz);
    c1.KADR.FieldByName("Ort").SetAsString(ort);
    c1.KADR.FieldByName("Land").SetAsString(land);
    c1.KADR.Post();
  }
  static void phone(TC1& c1, int nr, const char* label, const char* number) {
    c1.KTEL.Append();
    c1.KTEL.FieldByName("KTONR").SetAsInteger(nr);
    c1.KTEL.FieldByName("TELBEZ").SetAsString(label);
    c1.KTEL.FieldByName("TELEFON").SetAsString(number);
    c1.KTEL.Post();
  }
  static void bank(TC1& c1, int nr, const char* konto, const char* blz, bool flagged) {
    c1.KBK.Append();
    c1.KBK.FieldByName("Ktonr").SetAsInteger(nr);
    c1.KBK.FieldByName("Konto").SetAsString(konto);
    c1.KBK.FieldByName("Blz").SetAsString(blz);
    c1.KBK.FieldByName("EEliegtvor").SetAsBoolean(flagged);
    c1.KBK.Post();
  }

  static void seed(TC1& c1) {
    party(c1, 1, 1, 1, "Alpha Bürobedarf", "GmbH", "ALPHA", "info@alpha.de");
    address(c1, 1, 0, "Hauptstraße 1", "10115", "Berlin", "D");
    phone(c1, 1, "Telefon", "030 1234");
    phone(c1, 1, "Telefax", "030 1235");
    // The conditions value is 2 + 240 = 242, two numbers packed in one: 242 % 8 = 2 and 242 / 8 =
    // 30. The email is left empty on purpose of the parameter order, as the conditions follow it.
    party(c1, 2, 2, 3, "Berger; Söhne", "Holz", "BERGER", "", 2 + 8 * 30, 1);
    address(c1, 2, 2, "Lagerweg 7", "80331", "München", "D");
    bank(c1, 2, "1111111111", "10000000", false);
    // The flagged row comes second, so taking the first bank row and taking the flagged one give
    // different accounts.
    bank(c1, 2, "0532013000", "37040044", true);
    // Number 3 has no address, phone or bank row at all, which covers a party with empty details.
    party(c1, 3, 3, 0, "Kasse", "", "KASSE");
    party(c1, 4, 1, 4, "Clara", "Dorn", "DORN", "c@dorn.de", 1);
    // "Fax" is appended before "Telefon", the reverse of party 1, so choosing a phone by position
    // and choosing it by label give different numbers.
    phone(c1, 4, "Fax", "089 777");
    phone(c1, 4, "Telefon", "089 778");
  }

};

}  // namespace masterdata_test
