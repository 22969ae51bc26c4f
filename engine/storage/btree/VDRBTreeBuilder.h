#pragma once
// A B+-tree built bottom-up from all its leaf entries at once, as adding an
// index to a filled table needs it: the leaves are filled left to right and
// the levels of nodes above them made from the leaves' first keys, with no
// search, split or page look-up per entry.

#include <cstdint>
#include <vector>

class TVDRBTreeKeyRef;
class TVDRPageManager;

namespace vdr {

// Share of a page the builder fills, in percent. Not the whole page: a
// later insert then finds room on its leaf instead of splitting one full
// page after the other; not less than the half a split leaves, so that a
// delete does not find the page underfull at once.
inline constexpr int32_t kBuiltPageFillPercent = 75;

// Entries: every leaf entry (the short key, then the reference, as a leaf
// holds them) in the order the tree keeps them. Writes the tree on pages
// added for the session and returns its root page; no entries give an empty
// leaf root, entries that fit one page a leaf root as insertion gives it.
int32_t build_btree(TVDRPageManager& Pages, TVDRBTreeKeyRef& KeyRef, int32_t SessionID,
                    const std::vector<const uint8_t*>& Entries);

}  // namespace vdr
