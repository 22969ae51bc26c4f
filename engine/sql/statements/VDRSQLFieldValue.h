#pragma once
// Engine values into fields of a platform dataset, as INSERT and UPDATE
// write them.

class TField;
class TVDRVariant;

// 30359 without a value; a null value clears the field.
void SetVDRVariantIntoField(const TVDRVariant* Value, TField& Field);

// Whether the field stores the value's bytes as they are, so that bytes the
// value shares with their keeper may become the field's value without a
// copy: bytes, not text, into a BLOB or graphic field.
bool StoresSharedBytes(const TVDRVariant& Value, const TField& Field);
