#pragma once
// The splash window shown while the start windows are created.

#include <QLabel>

#include "platform/ui/Forms.h"

class TSplash : public TForm {
  Q_OBJECT

 public:
  TSplash();

  QLabel Image1;
  QLabel Label1;  // "...wird geladen"
  QLabel Label2;  // fixed text line

 protected:
  void FormCreate() override;
};
