/*
 * Turns errors into German sentences, chosen by error code for the engine and by phrases of the
 * English message for fields and conversions. german_error_text directs the work: code -8 goes to
 * constraint_text, other engine codes to record_text, and what is left to field_text if its type
 * fits. Helpers return nullopt when they have no text, which lets the next step try and finally
 * makes error_text fall back to the error's own message. Once installed, the application object
 * uses the same path for errors it shows.
 */
#include "app/data/EngineMessages.h"

#include <regex>
#include <utility>

#include "engine/access/VDREngineError.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace data {
namespace {

// Native codes of the constraint failures the engine reports as -8.
constexpr int kKeyDuplicate = 30319;
constexpr int kUniqueDuplicate = 30320;
constexpr int kKeyNull = 30330;
constexpr int kNotNull = 30026;
constexpr int kBelowMinimum = 30029;
constexpr int kAboveMaximum = 30030;
// Record-level codes of a record changed (-4 on update, -5 on delete) or
// deleted (-6, -7) since it was read.
constexpr int kStaleFirst = -7, kStaleLast = -4;

// Searches anywhere in the text and ignores case. nullopt means that the pattern was not found or
// has no such group; a group that matched nothing gives an empty string instead.
std::optional<std::string> match(const std::string& text, const char* pattern, size_t group = 1) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern, std::regex::icase)) || m.size() <= group) return std::nullopt;
  return m[group].str();
}

std::string quoted(const std::string& name) { return "„" + name + "“"; }

// A constraint's field: named in the text, else what follows the "$" of
// the constraint's name ("C_PK$Artikelnummer").
std::string constraint_field(const std::string& text) {
  if (auto field = match(text, "field '([^']*)'")) return *field;
  // Captures everything after the first "$", so a key over two fields yields "Nr$Art";
  // constraint_text recognises such keys by the "$" that remains.
  if (auto name = match(text, "'[^'$]*\\$([^']*)'")) return *name;
  return {};
}

std::string constraint_text(const std::string& text) {
  // A message without a native code counts as 0 and ends in the default text.
  const int code = std::stoi(match(text, "Native error: *([0-9]+)").value_or("0"));
  const std::string field = constraint_field(text);
  // Brings its own leading blank, so the sentences below read correctly with or without a field.
  const std::string in_field = field.empty() ? std::string() : " im Feld " + quoted(field);
  switch (code) {
    case kKeyNull:
    case kNotNull:
      return "Das Feld " + quoted(field) + " darf nicht leer bleiben. Bitte tragen Sie dort einen Wert ein.";
    case kKeyDuplicate:
    case kUniqueDuplicate:
      // A key over several fields ("Nr$Art") is no field a person typed into.
      if (field.find('$') != std::string::npos)
        return "Der Wert ist schon vergeben: Einen Eintrag mit diesen Angaben gibt es schon.";
      return "Der Wert" + in_field + " ist schon vergeben. Bitte tragen Sie einen anderen ein.";
    // The limit exists only in the message: "lower than '1'" becomes "mindestens 1 sein".
    case kBelowMinimum:
      return "Der Wert" + in_field + " ist zu klein; er muss mindestens " +
             match(text, "lower than '([^']*)'").value_or("") + " sein.";
    case kAboveMaximum:
      return "Der Wert" + in_field + " ist zu groß; er darf höchstens " +
             match(text, "greater than '([^']*)'").value_or("") + " sein.";
    default:
      return "Der Datensatz verletzt eine Regel der Datenbank (Fehler " + std::to_string(code) +
             ") und wurde nicht gespeichert.";
  }
}

// Texts for codes that need nothing from the message. nullopt for other codes lets
// german_error_text go on to its type test.
std::optional<std::string> record_text(int code) {
  switch (code) {
    case -1: return "Der Datensatz konnte nicht angelegt werden.";
    case -2: return "Der Datensatz konnte nicht gespeichert werden.";
    case -3: return "Der Datensatz konnte nicht gelöscht werden.";
    case -4:
    case -5:
      return "Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz geändert. Bitte zeigen Sie ihn neu an und "
             "wiederholen Sie Ihre Änderung.";
    case -6:
    case -7:
      return "Der Datensatz wurde inzwischen an einem anderen Arbeitsplatz gelöscht.";
    case EVDREngineError::kRecordLocked:
      return "Der Datensatz wird gerade an einem anderen Arbeitsplatz bearbeitet. Bitte versuchen Sie es gleich "
             "noch einmal.";
    case EVDREngineError::kTableLocked:
      return "Die Tabelle wird gerade an einem anderen Arbeitsplatz bearbeitet. Bitte versuchen Sie es gleich noch "
             "einmal.";
    default: return std::nullopt;
  }
}

// The framework's field errors name the field in quotes after "field"; a
// conversion of the runtime names none.
std::optional<std::string> field_text(const std::string& text) {
  const std::optional<std::string> field = match(text, "field '([^']*)'");
  const std::string where = field ? " im Feld " + quoted(*field) : std::string();
  // The rejected input, which conversion messages put in quotes at their very start: "'abc' is not
  // a valid integer value" gives „abc“.
  const std::string entry = quoted(match(text, "^'([^']*)'").value_or(""));
  if (field && text.find("must have a value") != std::string::npos)
    return "Das Feld " + quoted(*field) + " muss ausgefüllt werden.";
  // Both limits are cut out of the message: "range is 1 to 10" becomes "1 bis 10".
  if (field && text.find("allowed range") != std::string::npos)
    return "Der Wert" + where + " liegt außerhalb des erlaubten Bereichs " +
           match(text, "range is (.*) to").value_or("") + " bis " + match(text, " to (.*)$").value_or("") + ".";
  if (text.find("valid date") != std::string::npos)
    return entry + " ist kein gültiges Datum. Bitte geben Sie" + where + " ein Datum wie 31.12.2026 ein.";
  if (text.find("integer value") != std::string::npos)
    return entry + " ist keine ganze Zahl. Bitte geben Sie" + where + " eine ganze Zahl ein.";
  // Also matches the error that money_value raises for an entry without an amount, so the wording
  // there and the phrase here must stay in step.
  if (text.find("floating point value") != std::string::npos)
    return entry + " ist keine gültige Zahl. Bitte geben Sie" + where + " eine Zahl wie 12,50 ein.";
  if (text.find("boolean value") != std::string::npos)
    return entry + " ist weder Ja noch Nein. Bitte wählen Sie" + where + " Ja oder Nein.";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> german_error_text(const std::exception& error) {
  if (const auto* engine = dynamic_cast<const EVDREngineError*>(&error)) {
    // Always ends here, since constraint_text has a default sentence for unknown native codes.
    if (engine->ErrorCode() == -8) return constraint_text(engine->ErrorMessage());
    if (auto text = record_text(engine->ErrorCode())) return text;
  }
  const std::string text = error.what();
  // Other exception types are left alone even if their message contains one of the phrases.
  if (dynamic_cast<const EDatabaseError*>(&error) != nullptr || dynamic_cast<const EConvertError*>(&error) != nullptr)
    return field_text(text);
  return std::nullopt;
}

// The table name is compared without regard to case, so "vkpos" also gives "Verkaufsposition".
std::string record_kind(const std::string& table) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"KK", "Kunde oder Lieferant"}, {"KLIEF", "Lieferant"},    {"KADR", "Anschrift"},
      {"KTEL", "Telefonnummer"},      {"KAN", "Ansprechpartner"}, {"KBK", "Bankverbindung"},
      {"KMANDATE", "SEPA-Mandat"},    {"KNOT", "Notiz"},          {"VK", "Verkaufsvorgang"},
      {"VKPOS", "Verkaufsposition"},  {"EK", "Einkaufsvorgang"},  {"EKPOS", "Einkaufsposition"},
      {"AST", "Artikel"},             {"AEI", "Einzelartikel"},   {"AV1", "Variante"},
      {"AV2", "Variante"},            {"EKLIEFER", "Lieferant des Artikels"}};
  for (const auto& [name, kind] : kinds)
    if (SameText(table, name)) return kind;
  return "Eintrag";
}

bool stale_record(const std::exception& error) {
  const auto* engine = dynamic_cast<const EVDREngineError*>(&error);
  // Relies on the four stale codes being consecutive, with kStaleFirst the lowest: -7 to -4 count,
  // -3 and -8 do not.
  return engine != nullptr && engine->ErrorCode() >= kStaleFirst && engine->ErrorCode() <= kStaleLast;
}

std::string error_text(const std::exception& error) { return german_error_text(error).value_or(error.what()); }

void install_german_error_texts() { Application->ErrorText = [](const std::exception& e) { return error_text(e); }; }

}  // namespace data
