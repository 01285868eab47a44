// The dataset framework's messages. Some are quoted by callers that raise them themselves
// ("Dataset not in edit or insert mode"), so the texts must stay as they are.
#pragma once

namespace dbconsts {

// Raised when an operation needs an open dataset.
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
// Fields.cpp raises this when fields are added or removed while the dataset is neither inactive
// nor opening.
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
// Also raised by TField::CheckCanModify for a state that takes no values.
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SNotSupported = "Operation not supported";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
// Each %s is filled by Format from the values given in order; Field.cpp passes the field's display
// name.
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldNoDataSet = "Field '%s' has no dataset";
// The display name, then the requested kind, as in AccessError("Integer").
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
// TFieldDef::CreateField passes the definition's name and FieldTypeName of its type.
inline constexpr const char* SFieldUnsupportedType = "Field '%s' is of an unsupported type (%s)";
// Raised by TFields::Add and by TField::SetFieldName.
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
// RangeError passes the value, display name, minimum and maximum in that order.
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidIntegerValue =
    "'%s' is not a valid integer value for field '%s'";
inline constexpr const char* SInvalidFloatValue =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SInvalidDateTimeValue =
    "'%s' is not a valid date and time for field '%s'";
inline constexpr const char* SStringTooLong =
    "A text of %d characters is too long for field '%s' (at most %d)";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SCircularLookup = "Field '%s' cannot look up in its own dataset";
inline constexpr const char* SKeyValueCount = "%d key values given for %d fields";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* SFieldDefNotFound = "Field definition '%s' not found";
// Raised by TFieldDefs::Add and TFieldDef::SetName.
inline constexpr const char* SDuplicateFieldDefName = "Duplicate field definition name '%s'";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";

}  // namespace dbconsts
