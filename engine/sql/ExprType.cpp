/*
 * Gives the display name of an expression type; a value outside the enumeration answers "Unknown".
 */
#include "engine/sql/ExprType.h"

const char* ExprTypeName(TExprType type) {
  switch (type) {
    case ttString:
      return "String";
    case ttFloat:
      return "Float";
    case ttInteger:
      return "Integer";
    case ttBoolean:
      return "Boolean";
  }
  return "Unknown";
}
