#pragma once
// The order in which the items of a comma-separated FROM list are joined.
// Joined as written, items that share no condition meet as cross products
// whose size multiplies with every further item; a chain of small tables
// then never finishes. The order chosen here starts with the most
// restricted item and always adds one that an equality of the WHERE clause
// links to the items joined so far.

#include <cstddef>
#include <vector>

class TVDRAO;
class TVDRExpression;

namespace vdr {

// Positions in Items, the first to join first. Where may be null; it is not
// changed.
std::vector<size_t> join_order(const std::vector<TVDRAO*>& Items, const TVDRExpression* Where);

}  // namespace vdr
