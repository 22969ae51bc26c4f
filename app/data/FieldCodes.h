#pragma once
// The coded fields of the window data module and the German labels they
// are shown and entered by. Each list is one format: a code and its label.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace data {

struct code_label {
  int code;
  std::string_view label;
};

// Customer, supplier or internal party (KK.Art); entered by the first
// character of the label.
inline constexpr code_label party_kinds[] = {{1, "Kunde"}, {2, "Lieferant"}, {3, "Intern"}};
// KK.Anrede.
inline constexpr code_label salutations[] = {{0, "ohne (Firma)"},
                                             {1, "Firma"},
                                             {2, "ohne (Person)"},
                                             {3, "Herrn"},
                                             {4, "Frau"},
                                             {5, "ohne (mehrere Personen)"},
                                             {6, "Frau Www und Herrn Xxx Yyy"},
                                             {7, "Frau Www Xxx und Herrn Yyy Zzz"}};
// KK.Preisstufe.
inline constexpr code_label price_levels[] = {{1, "Normal"}, {2, "Händler"}, {3, "Großhändler"}, {4, "Kollege"}};
// KK.Konditionen modulo conditions_modulus; the higher bits are kept.
inline constexpr code_label conditions[] = {{0, "Keine"}, {1, "Vorauszahlung"}, {2, "Liefersperre"}};
inline constexpr int conditions_modulus = 8;
// KK.Mahnkondition; "Keine" switches the dunning controls off.
inline constexpr code_label dunning_conditions[] = {{0, "Standard"}, {1, "Keine"}};
inline constexpr int no_dunning = 1;
// KK.Status.
inline constexpr code_label party_states[] = {{0, "Firmenkunde"}, {1, "Endverbraucher"}, {2, "EU und Ausland"}};
inline constexpr int party_state_unknown_entry = 2;
// KADR.Art.
inline constexpr code_label address_kinds[] = {{0, "Hausanschrift"}, {1, "Briefanschrift"}, {2, "Lieferanschrift"}};
// KMANDATE.Art: B for core, F for business direct debits.
inline constexpr code_label mandate_kinds[] = {
    {0, ""},           {1, "B einmalig"},  {2, "B erledigt"},  {3, "B erstmalig"},          {4, "B fortgesetzt"},
    {5, "B (alte Einzugserm.)"}, {6, "B erloschen"}, {7, "B gekündigt"}, {11, "F einmalig"}, {12, "F erledigt"},
    {13, "F erstmalig"}, {14, "F fortgesetzt"}, {16, "F erloschen"}, {17, "F gekündigt"}};
inline constexpr int first_mandate_kind = 3;
// AEI.BarcodeArt.
inline constexpr code_label barcode_kinds[] = {{0, "EAN-13"},
                                               {1, "EAN-8"},
                                               {2, "UPC-A"},
                                               {3, "UPC-E"},
                                               {4, "Code 39"},
                                               {5, "Code 2/5 interleaved"},
                                               {6, "Code 2/5i (Frachtpost)"},
                                               {7, "Code 128 (A)"},
                                               {8, "Code 128 (B)"},
                                               {9, "Code 128 (C)"}};
// KNOT.Erledigt.
inline constexpr std::string_view done_label = "Ja";
inline constexpr std::string_view not_done_label = "Nein";

// The label of code; empty when the list has none.
std::string label_of(std::span<const code_label> list, int code);
// The code of a label entered exactly as listed; nothing for another text.
std::optional<int> code_of(std::span<const code_label> list, std::string_view label);

// Entries whose unknown texts the lists settle: KK.Art by its first
// character (nothing for another), KK.Anrede (0), KK.Status (2),
// KADR.Art (0), KMANDATE.Art (0 for an empty text, nothing for another),
// KNOT.Erledigt ("J" or "j" first).
std::optional<int> party_kind_entry(std::string_view text);
int salutation_entry(std::string_view text);
int party_state_entry(std::string_view text);
int address_kind_entry(std::string_view text);
std::optional<int> mandate_kind_entry(std::string_view text);
bool done_entry(std::string_view text);
// KK.Konditionen: the label of the value's lower part, and a stored value
// whose lower part an entered label replaces (nothing for another text).
std::string conditions_text(int value);
std::optional<int> conditions_entry(int value, std::string_view text);

// The captions of the customer form's two name labels for a salutation;
// nothing for a code the form does not know.
struct name_captions {
  std::string_view name1;
  std::string_view name2;
};
std::optional<name_captions> name_captions_of(int anrede);

}  // namespace data
