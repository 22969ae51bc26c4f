#pragma once
// UNION, INTERSECT and EXCEPT of two query results over their paired
// columns (by position, or by name with CORRESPONDING).

#include "engine/sql/ops/VDRAO.h"

enum TVDRUnionType : uint8_t { autUnion, autIntersect, autExcept };

class TVDRAOUnion : public TVDRAO {
 public:
  // Both operands are executed here: their result columns decide the
  // pairing. CorrespondingFields is nil, or the names of CORRESPONDING BY.
  TVDRAOUnion(std::unique_ptr<TVDRAO> LeftChild, std::unique_ptr<TVDRAO> RightChild, TVDRUnionType UnionType,
              bool IsCorresponding, bool bDistinct, const std::vector<std::string>* CorrespondingFields);

  void InternalFirst() override;
  void InternalNext() override;
  bool InternalGetEof() override { return FEof; }

 private:
  struct visible_column {
    int32_t FieldNo;
    std::string Name;
    TVDRAdvancedFieldType Type;
    int32_t Size;
  };
  static std::vector<visible_column> VisibleColumns(const TVDRAO& Operand);
  std::vector<TVDRVariant> RowOf(TVDRAO& Operand, const std::vector<int32_t>& Fields);
  void ShowLeft(bool Left);
  // Moves to the next row of the current side that the set operation gives.
  void Settle();

  TVDRUnionType FUnionType;
  std::vector<int32_t> FFields1;
  std::vector<int32_t> FFields2;
  vdr::compared_columns FCompared;
  bool FShowLeft = true;
  bool FEof = true;
  std::vector<std::vector<TVDRVariant>> FRightRows;
};
