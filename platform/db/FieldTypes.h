#pragma once
// Every field class, and what the framework knows about each field type.

#include <memory>

#include "platform/db/BlobField.h"
#include "platform/db/DateTimeField.h"
#include "platform/db/Field.h"
#include "platform/db/NumericField.h"
#include "platform/db/StringField.h"

// The field class for a definition of this type (EDatabaseError for a type
// no field class serves, e.g. ftVariant).
std::unique_ptr<TField> CreateFieldForType(TFieldType type, int size);
// Whether the definition's size is part of the field's layout.
bool FieldTypeHasSize(TFieldType type);
// Whether a field of field_type can be bound to a definition of def_type:
// both keep the value in the same form.
bool FieldTypesCompatible(TFieldType field_type, TFieldType def_type);
