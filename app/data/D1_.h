#pragma once
// Program-wide helpers: bank codes and IBAN check digits, search keys and
// name parts, amounts and entered numbers, dates, holidays and bank working
// days.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

class TStrings;

// A German bank code: exactly 8 characters, the first "1" to "9", the
// others digits.
bool isblz(std::string_view s);
// The digits of s.
std::string nurziffern(std::string_view s);
// The digits of s padded with "0" on the left to 10 (longer stay as they
// are).
std::string auffuellen(std::string_view s);
// The two check digits of an IBAN from its long digit string and the
// modulus: 98 minus the remainder, two digits.
std::string hugemodulo(std::string_view s, int n);

// The key of case-free comparisons: umlauts and "ß" transcribed (AE, OE,
// UE, SS), a to z upper-cased, every other character kept.
std::string upstr(std::string_view s);
// A text of two parts separated by ";", turned around: the trimmed second
// part, a blank, the trimmed first part; a text without ";" unchanged.
std::string umdrehen(std::string_view s);
// The first part of the text (before the first ";", n = 1) or the second
// (after it), trimmed; a text without ";" whole.
std::string getteil(std::string_view s, int n);
// Wildcard match of the whole text: "*" any run of characters, "?" any one.
bool matching(std::string_view pattern, std::string_view text);

// The characters of text that Windows-1252, the code page of the tables
// and the payment files, has no byte for (they become "?"): each once, each
// after a blank, at most gezeigte_zeichen of them and " …" after; empty when
// every character fits.
inline constexpr size_t gezeigte_zeichen = 20;
std::string fehlende_zeichen(std::string_view text);

// Amounts shown: converted by the currency factor valid on d, with the
// currency's decimals, the currency string removed; formfloat and
// formfloatNKW append the currency's name.
std::string formfloat(double x, TDateTime d);
std::string formfloatow(double x, TDateTime d);
std::string formfloatNKW(double x, TDateTime d);
std::string formfloatA(double x);
std::string formfloatNK(double x, int n);
std::string formfloat2(double x);
std::string formfloatproz(double x);
std::string floattosqlstr(double x);
double dezreal(double x);
// A base amount taken to whole cents of the currency valid on d, kept in the
// base unit: what formfloat(x, d) shows, as a number that adds up exactly.
double cents_at(double x, TDateTime d);
int gw(double total, double parts, double n);

// Entered numbers; 0 when they do not convert.
double _strtofloat(std::string_view s);
std::string wbereinigt(std::string_view s);
double WstrToFloat(std::string_view s);

// Amounts equal within the cent tolerance.
bool gleich(double a, double b);
bool ungleich(double a, double b);

int jahr(TDateTime d);
int monat(TDateTime d);
int tag(TDateTime d);
// d when it is 1 or later, else now.
TDateTime getdat(TDateTime d);
TDateTime firstdayofmonth(TDateTime d);
TDateTime lastdayofmonth(TDateTime d);
std::string datetostring(TDateTime d);
std::string strichdatetostr(TDateTime d);
std::string elsterdat(TDateTime d);
std::string sepadate(TDateTime d);
TDateTime ostern(int year);
// The holiday's date in the federal state, or 0.
TDateTime feiertag(int year, const std::string& name, const std::string& land);
bool banktag(TDateTime d, const std::string& land);
// The first bank working day from d on (today only until 15:01), then n
// further bank working days.
TDateTime folgebanktag(TDateTime d, int n, const std::string& land);
// Keeps the windows alive for at least ms milliseconds.
bool wait(int ms);

// Barcodes: whether s carries a valid GS1 check digit (EAN-13 or EAN-8),
// and s completed with it (kind 1 EAN-13, 0 and below EAN-8).
bool isEAN(std::string_view s);
std::string bcvoll(int kind, std::string_view s);

// A text usable as a file name.
std::string entferneUngueltigeZeichen(std::string_view s);
// The country prefix of a combined postal code and town ("D-79098 ...").
std::string extractland(std::string_view s);
// Adds the non-empty lines of s, each followed by an empty one; true when s
// holds "<html" in any case.
bool strToStringlist(std::string_view s, TStrings& list);

// One entry of a position-tracking text: a document number and a quantity.
struct Tartausgangpos {
  int nr = 0;
  double anzahl = 0;
};
constexpr int max_artausgang = 30;
using Tartausgang = std::array<Tartausgangpos, max_artausgang>;
// Reads at most 30 entries; the count read.
int makeartausgang(std::string_view s, Tartausgang& items);

std::string hexstr(unsigned char b);
// A server URL in Windows-1252 with "%" and every byte from 128 up
// percent-encoded; blanks pass unchanged.
std::string kodiere(std::string_view s);

std::string withoutlastslash(std::string_view s);
bool kopieredatei(const std::string& quelle, const std::string& ziel);
int64_t dateisize(const std::string& name);
bool ERASEDATEI(const std::string& name);
bool testreadonly(const std::string& ordner);
// Creates every missing level of the folder and makes it the current one.
bool makevz(const std::string& pfad);

// Mail texts: the company's sender block in place of the first "ABSENDER",
// HTML escaping, and a whole HTML document from a plain text.
std::string fillinabsender(const std::string& text);
std::string filterhtmlcontent(std::string_view s);
std::string makehtml(const std::string& text);

// Whether a printer of this name is a virtual or fax printer, which prints
// one copy; nureinekopie() asks it of the current printer.
bool nureinekopie(const std::string& printer_name);
bool nureinekopie();
