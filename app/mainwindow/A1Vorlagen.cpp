// The template buttons "->" and "<-" of the sales and purchase pages: they
// open the save and load dialogs of position templates.

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/G1_.h"
#include "app/mainwindow/H1_.h"
#include "app/mainwindow/Vorlagen.h"

namespace {

// Switches a page's button group off while it lives.
struct gruppe_aus {
  gruppe_aus(TA1& w, bool verkauf) : window(w), group(verkauf ? &TA1::VKBTNS : &TA1::EKBTNS) {
    (window.*group)(&window, false);
  }
  ~gruppe_aus() { (window.*group)(&window, true); }
  gruppe_aus(const gruppe_aus&) = delete;
  gruppe_aus& operator=(const gruppe_aus&) = delete;
  TA1& window;
  void (TA1::*group)(QObject*, bool);
};

void zeige(TForm& dialog) {
  if (Sizes != nullptr) Sizes->sset(dialog);
  dialog.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(dialog);
}

}  // namespace

void TA1::bind_template_events() {
  for (auto [button, verkauf, hin] : {std::tuple{&VKVorlageHin, true, true}, {&VKVorlageZurueck, true, false},
                                      {&EKVorlageHin, false, true}, {&EKVorlageZurueck, false, false}}) {
    button->setToolTip(hin ? "Positionen als Schablone speichern" : "Positionen aus Schablone laden");
    connect(button, &QPushButton::clicked, this, [this, verkauf, hin] {
      ui::guarded([&] { hin ? VorlageHinClick(verkauf) : VorlageZurueckClick(verkauf); });
    });
  }
}

// The group label and number of the current position, which the dialogs
// offer as the one group to save or load into.
void TA1::merke_gruppe(bool verkauf) {
  if (B1 == nullptr) return;
  TVDRTable& positions = verkauf ? B1->VKPOS : B1->EKPOS;
  const bool leer = !positions.Active() || positions.IsEmpty();
  (verkauf ? VKlastupos : EKlastupos) = leer ? std::string() : positions.FieldByName("UPos").AsString();
  (verkauf ? VKlastuposnr : EKlastuposnr) = leer ? 0 : positions.FieldByName("UPosNr").AsInteger();
}

void TA1::VorlageHinClick(bool verkauf) {
  const gruppe_aus off(*this, verkauf);
  auto dialog = CreateForm<TG1>();
  if (B1 != nullptr) B1->postall();
  merke_gruppe(verkauf);
  dialog->sender = verkauf ? &VKVorlageHin : &EKVorlageHin;
  dialog->SetCaption(verkauf ? "Vorgang als Schablone speichern" : "Bestellung als Schablone speichern");
  dialog->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  zeige(*dialog);
}

void TA1::VorlageZurueckClick(bool verkauf) {
  const gruppe_aus off(*this, verkauf);
  if (B1 != nullptr) B1->postall();
  merke_gruppe(verkauf);
  auto dialog = CreateForm<TH1>();
  dialog->sender = verkauf ? &VKVorlageZurueck : &EKVorlageZurueck;
  dialog->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(this)));
  // With no template there is nothing to choose from.
  if (C1 != nullptr && !mainwindow::vorlagen(*C1).leer()) zeige(*dialog);
}
