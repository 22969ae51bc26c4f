#pragma once
// UNION, INTERSECT and EXCEPT of two query results over their paired
// columns (by position, or by name with CORRESPONDING). UNION ALL gives the
// left rows, then the right ones; the others sort both operands on the
// paired columns and merge them, so their rows come in that order.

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
  bool InternalGetEof() override { return FPosition >= FRows.size(); }

 private:
  struct visible_column {
    int32_t FieldNo;
    std::string Name;
    TVDRAdvancedFieldType Type;
    int32_t Size;
  };
  static std::vector<visible_column> VisibleColumns(const TVDRAO& Operand);
  struct keyed_row {
    vdr::bookmark Mark;
    std::vector<TVDRVariant> Key;
  };
  // A row of the result: the operand it is read from and its place there.
  struct shown_row {
    bool Left;
    vdr::bookmark Mark;
  };
  // The operand's rows with their paired values; Sorted: in the order of
  // those values (equal ones as the operand gave them).
  static std::vector<keyed_row> ReadRows(TVDRAO& Operand, const std::vector<int32_t>& Fields, bool Sorted);
  void Merge(const std::vector<keyed_row>& Left, const std::vector<keyed_row>& Right);
  void ShowLeft(bool Left);
  void ShowRow();

  TVDRUnionType FUnionType;
  bool FAll;
  std::vector<int32_t> FFields1;
  std::vector<int32_t> FFields2;
  vdr::compared_columns FCompared;
  bool FShowLeft = true;
  std::vector<shown_row> FRows;
  size_t FPosition = 0;
};
