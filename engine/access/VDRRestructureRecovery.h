#pragma once
// The names a restructure gives a table's two versions while it rebuilds
// it, and the step at database open that puts back a table a killed
// restructure left under one of them.
//
// A restructure of table T creates the new version as NEW_T_{G}, renames T
// to OLD_T_{G} (one GUID G for both), copies the rows, drops OLD_T_{G} and
// renames NEW_T_{G} to T. Each of these steps is one atomic change of the
// file, so after a crash the names tell how far it came:
//   T and NEW_T_{G}          the copy had not begun: NEW_ is dropped;
//   OLD_T_{G} and NEW_T_{G}  the copy may be partial: NEW_ is dropped and
//                            OLD_ renamed back to T (old definitions);
//   NEW_T_{G} alone          the copy was whole: renamed to T (new ones);
//   OLD_T_{G} alone          what builds that renamed first and created
//                            afterwards leave: renamed back to T.
// T beside OLD_T_{G} is left as it is: only those older builds leave it,
// mid-copy or after, and nothing tells which of the two is whole.

#include <string>
#include <string_view>
#include <vector>

class TVDRDatabase;

namespace vdr {

inline constexpr std::string_view kRestructureNewPrefix = "NEW_";
inline constexpr std::string_view kRestructureOldPrefix = "OLD_";

// Prefix + Table + "_" + Guid.
std::string restructure_name(std::string_view Prefix, const std::string& Table, const std::string& Guid);

// The table Name stands in for when it is Prefix + table + "_" + a GUID as
// the engine writes it; empty otherwise.
std::string restructured_table_of(std::string_view Name, std::string_view Prefix);

// Whether the tables hold a version a restructure left behind.
bool has_restructure_leftovers(const std::vector<std::string>& Tables);

// Puts every table an interrupted restructure left under a temporary name
// back under its own, on a connected database; answers the tables put back
// under their name (dropped NEW_ versions beside a whole table are not
// listed). Refused with 20180 inside a transaction.
std::vector<std::string> finish_interrupted_restructures(TVDRDatabase& Database);

}  // namespace vdr
