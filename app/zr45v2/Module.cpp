/*
 * Tells the company session how to make its modules. Small wrapper classes own a data module by
 * value and run its creation method or set its global pointer, and a factory for each is
 * registered under the module's key. Nothing is built at registration; an object appears when the
 * session calls the factory, and destroying the wrapper ends the module. The forms of the business
 * areas are added by their own registration functions.
 */
#include "app/zr45v2/Module.h"

#include <memory>

#include "app/data/A1DataModule_.h"
#include "app/data/B1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/masterdata/Formulare.h"
#include "app/payments/Payments.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/report/Email_.h"
#include "app/sales/Formulare.h"
#include "app/session/Sitzungsmodule.h"
#include "app/settings/Formulare.h"
#include "app/session/Timermessage_.h"

namespace zr45v2 {
namespace {

// Each module is made and opened as its class's creation does, and takes
// its global reference with it when it goes.
class a1datamodule final : public session::sitzungsmodul {
 public:
  a1datamodule() { modul_.DataModuleCreate(); }

 private:
  TA1DataModule modul_;
};

class b1 final : public session::sitzungsmodul {
 public:
  b1() { modul_.B1Create(); }

 private:
  TB1 modul_;
};

class pldatamodule final : public session::sitzungsmodul {
 public:
  pldatamodule() { modul_.DataModuleCreate(); }

 private:
  TPLDataModule modul_;
};

class sizes final : public session::sitzungsmodul {
 public:
  sizes() {
    // Set before creation runs, so code reached from there can already use the global.
    Sizes = &modul_;
    modul_.SizesCreate();
  }
  ~sizes() override {
    // An exception leaving a destructor would end the program, so it stops here and the pointer is
    // still cleared below.
    try {
      modul_.SizesDestroy();
    } catch (...) {
      // the geometry is lost; the session ends all the same
    }
    Sizes = nullptr;
  }

 private:
  TSizes modul_;
};

// The sending notice shows in the program's notice window.
class timermessage_notice final : public report::notice_port {
 public:
  void show_notice(const std::string& text) override {
    // Without a notice window the text is dropped and sending goes on.
    if (Timermessage == nullptr) return;
    Timermessage->SetText(text);
    Timermessage->Show();
  }
};

class email final : public session::sitzungsmodul {
 public:
  email() {
    modul_.SetNotice(&notice_);
    Email = &modul_;
  }
  ~email() override { Email = nullptr; }

 private:
  // Declared before the mail module, which holds a pointer to it, and therefore destroyed after
  // it.
  timermessage_notice notice_;
  TEmail modul_;
};

template <class T>
session::modulfabrik fabrik() {
  return [] { return std::make_unique<T>(); };
}

}  // namespace

void module_registrieren() {
  session::registriere_modul(session::kModulB1, fabrik<b1>());
  session::registriere_modul(session::kModulA1DataModule, fabrik<a1datamodule>());
  session::registriere_modul(session::kModulPLDataModule, fabrik<pldatamodule>());
  session::registriere_modul(session::kModulEmail, fabrik<email>());
  session::registriere_modul(session::kModulSizes, fabrik<sizes>());
  session::registriere_modul(session::kModulA1, [] { return CreateForm<TA1>(); });
  sales::formulare_registrieren();
  purchasing::formulare_registrieren();
  payments::formulare_registrieren();
  masterdata::formulare_registrieren();
  settings::formulare_registrieren();
}

}  // namespace zr45v2
