// The stock page: each of its buttons opens the stock-voucher form in the
// kind of voucher the button stands for.

#include <memory>

#include "app/data/Sizes_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"

void TA1::LagerClick(size_t button) {
  std::unique_ptr<mainwindow::lagerbeleg_formular> form =
      mainwindow::erzeuge_formular<mainwindow::lagerbeleg_formular>(mainwindow::kTPL);
  if (!form) return;
  TForm& window = form->fenster();
  if (Sizes != nullptr) Sizes->sset(window);
  form->setze_art(lagerbeleg_arten.at(button));
  window.ShowModal();
  if (Sizes != nullptr) Sizes->sstore(window);
}
