// The fixed texts of expression errors (EExpression unless noted).
#pragma once

namespace ExprMessages {

inline constexpr const char* CannotReadAsString = "Cannot read %s as String";
inline constexpr const char* CannotReadAsFloat = "Cannot read %s as Float";
inline constexpr const char* CannotReadAsInteger = "Cannot read %s as Integer";
inline constexpr const char* CannotReadAsBoolean = "Cannot read %s as boolean";
inline constexpr const char* OperatorIncompatible = "Operator %s incompatible with %s";
inline constexpr const char* NotSimpleUnary = "%s is not simple unary operator";
inline constexpr const char* NotSimpleBinary = "%s is not a simple binary operator";
inline constexpr const char* NotRelational = "%s is not relational operator";
inline constexpr const char* InternalParserError = "Internal parser error. Code %d";
inline constexpr const char* BooleanOperands = "cannot apply %s to boolean operands";
inline constexpr const char* InvalidIf = "IF: Invalid parameters";
inline constexpr const char* CaseNotBoolean = "Expression in Case must be boolean";
inline constexpr const char* ThenNotSameType =
    "Expressions in THEN section must be all of same type";
inline constexpr const char* InvalidParameterTo = "Invalid parameter to %s";
inline constexpr const char* AsciiArgument = "ASCII: Incorrect argument";
inline constexpr const char* DecodeArguments = "DECODE: Incorrect number of arguments";
inline constexpr const char* MinMaxArguments = "MINOF, MAXOF: Incorrect number of arguments";
inline constexpr const char* DataSetNotExists = "DataSet %s doesn't exists";
inline constexpr const char* FieldNotFound = "Field Name %s not found";
inline constexpr const char* TrimCharLength = "Length of trimmed char in TRIM function must be 1";
inline constexpr const char* ParametersInvalid = "Parameter(s) invalid for function %s";
// EMiraError: a tree deeper than the evaluator may recurse.
inline constexpr const char* TooDeep = "Expression nested deeper than %d levels";
// Reported through the parser's error message, inside the position message.
inline constexpr const char* UnknownIdentifier = "Unknown Identifier %s";

// Internal parser error codes, by the type the evaluator was asked to work in.
inline constexpr int InternalStringCode = 10;
inline constexpr int InternalFloatCode = 11;
inline constexpr int InternalIntegerCode = 12;
inline constexpr int InternalBooleanCode = 13;

}  // namespace ExprMessages
