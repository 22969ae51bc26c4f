#pragma once
// The wait window shown while a company is fetched, sent back, saved or
// restored; its bar follows the running transfer in KiB.

#include <cstdint>
#include <string>

#include <QLabel>
#include <QProgressBar>

#include "platform/ui/Forms.h"

class TD_Z4 : public TForm {
  Q_OBJECT

 public:
  // version: the text of the version label (getversioninfo, no prefix).
  explicit TD_Z4(const std::string& version = {});

  QLabel Label1;  // "ZR45"
  QLabel Label2;  // "Waren- und Leistungswirtschaft"
  QLabel Label3;  // version
  QLabel Label4;  // fixed text line
  QLabel Label5;  // the maker's web address
  QLabel Image1;
  QProgressBar ProgressBar2;

  // The bar in KiB of a transfer of `bytes` bytes.
  void setmaximum(std::int64_t bytes);
  // Capped at the maximum.
  void setposition(std::int64_t kib);
  std::int64_t position() const;
  std::int64_t maximum() const;

 protected:
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Label5Click();
};

// Created once at start (app/zr45v2) and kept to the end; null before.
extern TD_Z4* D_Z4;
