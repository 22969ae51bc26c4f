#include "engine/storage/btree/VDRBTreeBuilder.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/btree/VDRBTreeFormat.h"
#include "engine/storage/btree/VDRBTreePage.h"
#include "engine/storage/pages/VDRPageHeader.h"

namespace bf = vdr::btree_format;

namespace {

// A page of the level just written, as the level above refers to it.
struct child_page {
  const uint8_t* FirstKey;
  int32_t PageNo;
};

class level_builder {
 public:
  level_builder(TVDRPageManager& Pages, TVDRBTreeKeyRef& KeyRef, int32_t SessionID)
      : pages_(Pages), key_ref_(KeyRef), session_(SessionID) {}

  std::vector<child_page> leaves(const std::vector<const uint8_t*>& Entries) {
    const size_t size = static_cast<size_t>(key_ref_.FShortKeySize) + key_ref_.FReferenceSize;
    return level(
        Entries.size(), true, key_ref_.FShortKeySize + key_ref_.FReferenceSize,
        [&](TVDRBTreePage& Page, int32_t Position, size_t Entry) {
          std::memcpy(Page.GetPKey(Position), Entries[Entry], size);
        },
        [&](size_t Entry) { return Entries[Entry]; });
  }

  // A node's first entry carries its child's first key like the others: a
  // search never compares it, and a merge sets it so as well.
  std::vector<child_page> nodes(const std::vector<child_page>& Children) {
    const size_t size = static_cast<size_t>(key_ref_.FShortKeySize);
    return level(
        Children.size(), false, key_ref_.FShortKeySize + bf::kNodeReferenceSize,
        [&](TVDRBTreePage& Page, int32_t Position, size_t Child) {
          std::memcpy(Page.GetPKey(Position), Children[Child].FirstKey, size);
          vdr::put_le<int32_t>(Page.GetPReference(Position), Children[Child].PageNo);
        },
        [&](size_t Child) { return Children[Child].FirstKey; });
  }

 private:
  // Count entries on as few pages as the fill allows, spread evenly so that
  // no page of the level is left nearly empty; they all fit one page, as a
  // root, when they fit it whole, as a tree grown by inserts keeps them
  // until its root splits.
  template <class WriteEntry, class FirstKey>
  std::vector<child_page> level(size_t Count, bool Leaf, int32_t EntrySize, const WriteEntry& Write,
                                const FirstKey& KeyOf) {
    const int32_t room = (pages_.GetPageDataSize() - bf::kHeaderSize) / EntrySize;
    const size_t filled = static_cast<size_t>(std::max(2, room * vdr::kBuiltPageFillPercent / 100));
    const size_t page_count = Count <= static_cast<size_t>(room) ? 1 : (Count + filled - 1) / filled;
    std::vector<TVDRBTreePagePtr> added =
        TVDRBTreePage::AddIndexPages(pages_, key_ref_, session_, static_cast<int32_t>(page_count));
    std::vector<child_page> written;
    written.reserve(page_count);
    for (const TVDRBTreePagePtr& page : added) written.push_back({nullptr, page->PageNo()});
    for (size_t k = 0; k < page_count; ++k) {
      TVDRBTreePage& page = *added[k];
      const size_t first = Count * k / page_count, end = Count * (k + 1) / page_count;
      page.InitAsRoot();
      page.SetIsRoot(page_count == 1);
      page.SetIsLeaf(Leaf);
      page.SetLeftPageNo(k > 0 ? written[k - 1].PageNo : -1);
      page.SetRightPageNo(k + 1 < page_count ? written[k + 1].PageNo : -1);
      for (size_t entry = first; entry < end; ++entry) Write(page, static_cast<int32_t>(entry - first), entry);
      page.SetEntryCount(static_cast<int32_t>(end - first));
      page.SetDirty();
      if (end > first) written[k].FirstKey = KeyOf(first);
      // Written, the page goes back to the cache, as a view's end gives it.
      added[k].reset();
    }
    return written;
  }

  TVDRPageManager& pages_;
  TVDRBTreeKeyRef& key_ref_;
  int32_t session_;
};

}  // namespace

int32_t vdr::build_btree(TVDRPageManager& Pages, TVDRBTreeKeyRef& KeyRef, int32_t SessionID,
                         const std::vector<const uint8_t*>& Entries) {
  level_builder builder(Pages, KeyRef, SessionID);
  std::vector<child_page> level = builder.leaves(Entries);
  while (level.size() > 1) level = builder.nodes(level);
  return level.front().PageNo;
}
