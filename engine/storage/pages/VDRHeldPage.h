#pragma once
// A page taken from a page manager for one operation: given back on every
// path out of the scope that took it.

#include <utility>

#include "engine/storage/pages/VDRPageManager.h"

namespace vdr {

class held_page {
 public:
  held_page(TVDRPageManager& PageManager, TVDRPage* Page) : manager_(PageManager), page_(Page) {}
  held_page(const held_page&) = delete;
  held_page& operator=(const held_page&) = delete;
  held_page(held_page&& Other) noexcept : manager_(Other.manager_), page_(std::exchange(Other.page_, nullptr)) {}
  ~held_page() { reset(); }

  TVDRPage* get() const { return page_; }
  TVDRPage* operator->() const { return page_; }
  TVDRPage& operator*() const { return *page_; }
  void reset() {
    if (page_ != nullptr) manager_.PutPage(std::exchange(page_, nullptr));
  }

 private:
  TVDRPageManager& manager_;
  TVDRPage* page_;
};

}  // namespace vdr
