// What the SQL parser asks of the query component whose statement it reads: it reports every
// field and table name it meets, and it asks for the values of the statement's :name
// parameters. The query component implements this; a parse without one (a parser test, a
// syntax check) passes no host and gets no names kept and no parameter values.
#pragma once

#include <string>

#include "platform/Variant.h"
#include "platform/data/FieldType.h"

// A parameter's value as the component holds it: from its Params, or from the master
// dataset's field of that name when the component has a master.
struct TSqlParamValue {
  Variant Value;                    // null or unassigned: no value
  TFieldType DataType = ftUnknown;  // unknown: the value's own kind decides
};

class TSqlParseHost {
 public:
  virtual ~TSqlParseHost() = default;

  // A field name ("f", "t.f", "*", "t.*") or table name the statement refers to; the
  // component keeps each name once.
  virtual void AddSQLFieldName(const std::string& name) = 0;
  virtual void AddSQLTableName(const std::string& name) = 0;

  // The field a ParamsAsFields entry of that name stands for; false when there is none.
  virtual bool ParamAsField(const std::string& name, std::string& fieldName) = 0;
  // The value of the parameter of that name; false when the component has none (with a
  // master: when the master has no field of that name).
  virtual bool ParamValue(const std::string& name, TSqlParamValue& value) = 0;
};
