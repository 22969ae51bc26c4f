#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

namespace {

// qtbase holds the dialogs and buttons of Qt Widgets and Print Support.
constexpr const char* kCatalogue = "qtbase_de";

}  // namespace

bool install_german_translations() {
  static QTranslator* const translator = [] {
    auto* loaded = new QTranslator(QCoreApplication::instance());
    if (!loaded->load(QLatin1String(kCatalogue), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(loaded)) {
      delete loaded;
      return static_cast<QTranslator*>(nullptr);
    }
    return loaded;
  }();
  return translator != nullptr;
}

}  // namespace ui
