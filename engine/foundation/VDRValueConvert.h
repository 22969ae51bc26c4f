#pragma once
// How the engine mixes values of different storage types: the common type
// of two operands, conversion of a value buffer into another type, and the
// comparison of two value buffers.

#include <cstdint>

#include "engine/foundation/VDRTypes.h"

enum TVDRCompareResult : uint8_t { cmprEqual, cmprLower, cmprGreater, cmprLeftNull, cmprRightNull, cmprBothNull };

// bftUnknown when the two types do not mix. ForComparison lets a text meet a
// date or time in the date or time type.
TVDRBaseFieldType GetCommonDataType(TVDRBaseFieldType Type1, TVDRBaseFieldType Type2, bool ForComparison);
TVDRAdvancedFieldType GetCommonDataType(TVDRAdvancedFieldType Type1, TVDRAdvancedFieldType Type2,
                                        bool ForComparison);

// A new engine block with the value converted; the caller frees it.
// BufferSize is the byte count of a CLOB source and -1 elsewhere (a CLOB
// given with -1 is taken as the whole engine block it lies in).
void* CastToNewBuffer(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType FromType, TVDRBaseFieldType ToType,
                      int32_t& NewBufferSize);
void* CastToNewBuffer(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType FromType,
                      TVDRBaseFieldType ToType);

// The most a value of a type of fixed size (numbers, dates, times, flags)
// takes.
constexpr int32_t kFixedValueSize = 16;
// The same conversion into Out (kFixedValueSize bytes), without a block,
// when ToType has a fixed size: returns the converted value's size, or 0
// for a text, CLOB or BLOB target (CastToNewBuffer makes those). Errors as
// CastToNewBuffer.
int32_t CastToFixedBuffer(const void* Buffer, int32_t BufferSize, TVDRBaseFieldType FromType,
                          TVDRBaseFieldType ToType, void* Out);

// Length: characters of texts to compare, -1 for whole texts. DataSize1/2
// are the byte counts of CLOB buffers (see CastToNewBuffer).
TVDRCompareResult CompareValueBuffers(const void* Buffer1, const void* Buffer2, TVDRBaseFieldType DataType1,
                                      TVDRBaseFieldType DataType2, bool IsNull1, bool IsNull2, int32_t Length,
                                      bool CaseInsensitive, int32_t DataSize1 = -1, int32_t DataSize2 = -1);
// -1, 0 or 1; nulls sort before every value.
int CompareValueBuffersForOrder(const void* Buffer1, const void* Buffer2, TVDRBaseFieldType DataType1,
                                TVDRBaseFieldType DataType2, bool IsNull1, bool IsNull2, int32_t Length,
                                bool CaseInsensitive, int32_t DataSize1 = -1, int32_t DataSize2 = -1);
// The same for two values of one type, without looking for a common type:
// index keys compare through this for every entry a search passes.
int CompareSameTypeBuffersForOrder(const void* Buffer1, const void* Buffer2, TVDRBaseFieldType DataType,
                                   bool IsNull1, bool IsNull2, int32_t Length, bool CaseInsensitive);
// -1, 0 or 1 for two texts of the code page (char, varchar or bytes), each
// up to its terminator and at most Length characters (-1: no limit).
int CompareAnsiTextBuffers(const void* Buffer1, const void* Buffer2, int32_t Length, bool CaseInsensitive);
