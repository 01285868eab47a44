// A read-only view of one cached page, pinned while the view lives: the page cache neither
// evicts a pinned page nor changes its bytes. A write or a reload that meets a pinned page gives
// the cache's slot a fresh copy instead, so the view keeps the bytes it was made with and the
// cache goes on with the new ones.
//
// The check tag lets a reader that validates the bytes (an index node's checks) do so once
// per change of the page: every change of a page's bytes clears its tag, and a reader sets a
// tag of its own after its checks passed. Only a view of a whole page has a tag: the checks of
// one block say nothing of the others in its page.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/storage/CachePage.h"

class TPageView {
 public:
  TPageView() = default;
  TPageView(std::shared_ptr<TCachePage> page, uint32_t offset, bool wholePage)
      : FPage(std::move(page)), FData(FPage->Data.get() + offset), FWholePage(wholePage) {
    ++FPage->Pins;
  }
  ~TPageView() { Release(); }
  TPageView(const TPageView&) = delete;
  TPageView& operator=(const TPageView&) = delete;
  TPageView(TPageView&& other) noexcept
      : FPage(std::move(other.FPage)),
        FData(std::exchange(other.FData, nullptr)),
        FWholePage(other.FWholePage) {}
  TPageView& operator=(TPageView&& other) noexcept {
    if (this != &other) {
      Release();
      FPage = std::move(other.FPage);
      FData = std::exchange(other.FData, nullptr);
      FWholePage = other.FWholePage;
    }
    return *this;
  }

  explicit operator bool() const { return FData != nullptr; }
  const uint8_t* Data() const { return FData; }
  uint32_t CheckTag() const { return FPage && FWholePage ? FPage->CheckTag : 0; }
  void SetCheckTag(uint32_t tag) {
    if (FPage && FWholePage) FPage->CheckTag = tag;
  }
  void Release() {
    if (FPage) --FPage->Pins;
    FPage.reset();
    FData = nullptr;
  }

 private:
  std::shared_ptr<TCachePage> FPage;
  const uint8_t* FData = nullptr;
  bool FWholePage = false;
};
