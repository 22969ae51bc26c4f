#include "app/rules/C1Rules.h"

#include "app/data/EngineMessages.h"
#include "app/data/UserMessage.h"

TC1Rules::TC1Rules() {
  // The business tables share one posting-error handler, so a failed post
  // inside a booking stops the whole booking with one message; the other
  // tables let the engine's exception reach the caller.
  for (TVDRTable* table : {&KBK, &IBK, &IL, &IZA, &IVA, &ITXT, &AST, &AV1, &AV2, &AEI, &KK, &KADR, &KTEL, &KNOT, &VK,
                           &VKPOS, &VKART, &VKANG, &VKBEST, &VKLIEF, &VKRECH, &VKZST, &VKZ, &MU_STA, &MU_VAR, &MU_POS,
                           &EK, &EKPOS, &EKLIEFER, &EKART, &EKBEST, &EKLIEF, &EKRECH, &EKBESTAE})
    table->OnPostError = [this](TDataSet& dataset, EDatabaseError& error, TDataAction& action) {
      VKPostError(dataset, error, action);
    };
  AEI.AfterPost = [this](TDataSet& dataset) { AEIAfterPost(dataset); };
  // Completed and upgraded on every open; KBK opens before IZA and ITXT, so
  // kbkneu is known when their events run.
  ITXT.AfterOpen = [this](TDataSet& dataset) { ITXTAfterOpen(dataset); };
  IZA.AfterOpen = [this](TDataSet& dataset) { IZAAfterOpen(dataset); };
  VK.BeforeOpen = [this](TDataSet& dataset) { VKBeforeOpen(dataset); };
  EK.BeforeOpen = [this](TDataSet& dataset) { EKBeforeOpen(dataset); };
}

TC1Rules::~TC1Rules() = default;

void TC1Rules::VKPostError(TDataSet& DataSet, EDatabaseError& E, TDataAction& Action) {
  data::show_user_notice(data::german_error_text(E).value_or(DataSet.Name() + "\r" + E.Message()));
  DataSet.Cancel();
  Action = daAbort;
}
