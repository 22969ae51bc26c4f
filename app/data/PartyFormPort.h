#pragma once
// What the data module reaches of the customer/supplier form: the controls
// its customer rules enable, label or fill, and the refresh of the mandate
// controls. The form implements it and sets KundenLieferanten while it is
// open; tests fake it (app/data/testing/FakePorts.h).

#include <cstdint>
#include <string>

namespace data {

class party_form_port {
 public:
  virtual ~party_form_port() = default;

  // The number edit.
  virtual bool DBEdit73ReadOnly() const = 0;
  virtual void SetDBEdit73ReadOnly(bool read_only) = 0;
  // A colour as the window layer's TColor.
  virtual std::uint32_t DBEdit73Color() const = 0;
  virtual void SetDBEdit73Color(std::uint32_t color) = 0;
  virtual void focusDBEdit73() = 0;

  virtual void SetBitBtn47Visible(bool visible) = 0;
  virtual void SetName1labelCaption(const std::string& caption) = 0;
  virtual void Setname2labelCaption(const std::string& caption) = 0;

  // The dunning controls.
  enum class dunning_control { Label65, Label66, Label67, Edit2, Edit3, DBEdit70, UpDown1, UpDown2 };
  virtual void SetEnabled(dunning_control control, bool enabled) = 0;

  // The address kind shown: 0 to 2.
  virtual int RadioGroup1ItemIndex() const = 0;
  virtual void SetRadioGroup1ItemIndex(int index) = 0;

  // The letterhead buttons.
  enum class letterhead_button { SpeedButton3, SpeedButton7, SpeedButton8 };
  virtual bool Down(letterhead_button button) const = 0;
  virtual void SetDown(letterhead_button button, bool down) = 0;

  // Shows or hides the mandate controls for the current bank account.
  virtual void checkmandate() = 0;
};

}  // namespace data

// The customer/supplier form; null while it is closed.
extern data::party_form_port* KundenLieferanten;
