#pragma once
// Engine values into fields of a platform dataset, as INSERT and UPDATE
// write them.

class TField;
class TVDRVariant;

// 30359 without a value; a null value clears the field.
void SetVDRVariantIntoField(const TVDRVariant* Value, TField& Field);
