#pragma once
// Stand-ins for the forms the data module reaches through its ports. Each
// installs itself in its global for as long as it lives and keeps what the
// module did to it. The main window's messages stay queued as the window
// layer queues them until run_posted delivers them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data/ArticleFormPort.h"
#include "app/data/MainWindowPort.h"
#include "app/data/PartyFormPort.h"
#include "app/data/RunFormPort.h"

namespace data::testing {

class fake_main_window : public main_window_port {
 public:
  struct message {
    unsigned number;
    std::intptr_t lparam;
    bool operator==(const message&) const = default;
  };

  fake_main_window();
  ~fake_main_window() override;

  // Delivers the messages posted so far: each is recorded, then the
  // handler of its number runs, if one is set.
  void run_posted();
  const std::vector<message>& received() const { return received_; }
  std::map<unsigned, std::function<void(std::intptr_t)>> handlers;

  int Tag(header_edit edit) const override { return tags[static_cast<int>(edit)]; }
  void SetTag(header_edit edit, int tag) override { tags[static_cast<int>(edit)] = tag; }
  void focusDBEdit1() override { focused.push_back("DBEdit1"); }
  void focusDBEdit102() override { focused.push_back("DBEdit102"); }
  page ActivePage() const override { return active_page; }
  void VKaktualisiereStatus(bool refresh) override { status_refreshes.push_back({"VK", refresh}); }
  void EKaktualisierestatus(bool refresh) override { status_refreshes.push_back({"EK", refresh}); }
  bool checktmp_ret() override { return !returned_lines.empty(); }
  void getTMP_RETsl(TStrings& list) override;

  std::array<int, 4> tags{};
  std::vector<std::string> focused;
  page active_page = page::TabSheet1;
  std::vector<std::pair<std::string, bool>> status_refreshes;
  // The lines getTMP_RETsl gives: one per returns row with a quantity.
  std::vector<std::string> returned_lines;

 protected:
  QObject* message_target() override;

 private:
  class target;
  std::unique_ptr<target> target_;
  std::vector<message> received_;
};

class fake_party_form : public party_form_port {
 public:
  fake_party_form() { KundenLieferanten = this; }
  ~fake_party_form() override { KundenLieferanten = nullptr; }

  bool DBEdit73ReadOnly() const override { return number_read_only; }
  void SetDBEdit73ReadOnly(bool read_only) override { number_read_only = read_only; }
  std::uint32_t DBEdit73Color() const override { return number_color; }
  void SetDBEdit73Color(std::uint32_t color) override { number_color = color; }
  void focusDBEdit73() override { ++number_focused; }
  void SetBitBtn47Visible(bool visible) override { button_visible = visible; }
  void SetName1labelCaption(const std::string& caption) override { name1_caption = caption; }
  void Setname2labelCaption(const std::string& caption) override { name2_caption = caption; }
  void SetEnabled(dunning_control control, bool enabled) override {
    dunning_enabled[static_cast<int>(control)] = enabled;
  }
  int RadioGroup1ItemIndex() const override { return address_kind; }
  void SetRadioGroup1ItemIndex(int index) override { address_kind = index; }
  bool Down(letterhead_button button) const override { return letterhead_down[static_cast<int>(button)]; }
  void SetDown(letterhead_button button, bool down) override { letterhead_down[static_cast<int>(button)] = down; }
  void checkmandate() override { ++mandate_checks; }

  bool number_read_only = false;
  std::uint32_t number_color = 0;
  int number_focused = 0;
  bool button_visible = true;
  std::string name1_caption;
  std::string name2_caption;
  std::array<bool, 8> dunning_enabled{true, true, true, true, true, true, true, true};
  int address_kind = 0;
  std::array<bool, 3> letterhead_down{};
  int mandate_checks = 0;
};

class fake_article_form : public article_form_port {
 public:
  fake_article_form() { Artikelverwaltung = this; }
  ~fake_article_form() override { Artikelverwaltung = nullptr; }
  void SetDBEdit88ReadOnly(bool read_only) override { number_read_only = read_only; }
  bool number_read_only = false;
};

// A run form (A15, A17 or A24) installed in its global while it lives.
class fake_run_form : public run_form_port {
 public:
  fake_run_form(run_form_port*& global, double factor, std::string currency) : global_(global) {
    waehrungsfaktor = factor;
    waehrung = std::move(currency);
    global_ = this;
  }
  ~fake_run_form() override { global_ = nullptr; }
  fake_run_form(const fake_run_form&) = delete;
  fake_run_form& operator=(const fake_run_form&) = delete;

 private:
  run_form_port*& global_;
};

}  // namespace data::testing
