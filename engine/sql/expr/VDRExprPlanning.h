#pragma once
// Operations on whole expression trees that the query planner and the index
// search need: conjuncts moved between trees, shape tests, and the test
// whether an expression fits a grouped query.

#include <string>
#include <vector>

#include "engine/foundation/VDRVariant.h"
#include "engine/sql/expr/VDRExprNode.h"

class TVDRAO;
class TVDRExpression;

// Appends the node to the root's children, or makes it the root of an empty
// expression.
void AddNode(TVDRExpression& Expression, TVDRExprNodePtr Node);
// And-s the other expression's tree into this one; the other is empty after.
// The first FlatChildren children of an AND root are known to be no AND
// nodes, so that adding many parts in a row stays linear.
void AddAndMoveNodesFromExpression(TVDRExpression& Expression, TVDRExpression& Other, size_t FlatChildren = 0);

// No root, or a Boolean root without children.
bool IsEmpty(const TVDRExpression& Expression);
bool IsField(const TVDRExpression& Expression);
// The root, or one of its direct children, is a field.
bool IsFieldsExpression(const TVDRExpression& Expression);
// 30198 when the root is no field.
void GetFieldInfo(const TVDRExpression& Expression, std::string& TableName, std::string& FieldName);

// Whether every column the node names is found exactly once in AO, or else
// in the enclosing query's operator (then it reads the enclosing row).
bool CanBeAssigned(TVDRExprNode& Node, TVDRAO* AO, TVDRAO* ParentQueryAO);
// Moves the conjuncts of the expression to the lowest operators of the tree
// that can test them (never below an outer join); what is left stays.
void ApplyFilterParts(TVDRExpression& Expression, TVDRAO& AO, TVDRAO* ParentQueryAO, bool Recurse);

// Column references that name the alias of a plain column item of the
// select list (with no table part, or the item's) are turned into that
// item's column. Aliases of computed items are left alone.
struct TVDRSelectListItem;
void ReplacePseudonyms(TVDRExpression& Expression, const std::vector<TVDRSelectListItem>& SelectList);

// Moves the equality conjuncts between a column of AO1 and a column of AO2
// into the two column lists (first operand's column to Fields1, as
// written); returns how many were taken.
struct TVDRFields;
int32_t ExtractJoinConditions(TVDRExpression& Expression, TVDRAO& AO1, TVDRAO& AO2, TVDRFields& Fields1,
                              TVDRFields& Fields2);

// GroupByFields is ";"-separated names of Group's columns; field names are
// compared without regard to case, table names not at all. A field bound to
// Group is compared by the name of the column it is bound to (a self-join's
// u.a may be the group's a_1).
bool CanBeUsedInGroupBy(const TVDRExpression& Expression, const std::string& GroupByFields,
                        const vdr::column_source* Group = nullptr);

// Trimmed, upper-cased names between ";".
void FillFieldNames(std::vector<std::string>& List, const std::string& Text);

// A default text that is an expression yielding something else than the
// text itself (NOW, CURRENT_DATE), not a constant or a bare name.
bool IsNonConstantExpression(const TVDRVariant& Value);

namespace vdr {
// Takes the node out of the tree without freeing it: the root, or a direct
// child of the root. Empty when the node is neither.
TVDRExprNodePtr detach_node(TVDRExpression& Expression, const TVDRExprNode* Node);
}  // namespace vdr
