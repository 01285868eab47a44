// One compiled expression of a statement: its tree, and what it refers to. It resolves the
// identifiers of its text: a qualified name is a field of the statement's table of that
// name or alias (or a column of the analyser's result set, when the analyser says so);
// NOW, SQLTRIM, ROUNDDEC, TRUNCDEC, ISNULL and the query component's user functions are
// answered here; everything else is left to the built-in functions.
//
// Compiling clears the reference counters and drops the previous tree first; a failure
// leaves no tree.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/sql/expr/ExprBuilder.h"
#include "engine/sql/expr/ExprSources.h"
#include "engine/sql/expr/Expression.h"
#include "platform/StringList.h"

class TReferencedDatasetList;

class TMainExpr : public TExprResolver {
 public:
  static constexpr int MaxRecordedFields = 10;

  // `analizer` answers the datasets, result-set columns and user functions; it must
  // outlive the compiled tree.
  TMainExpr(TExprHost* analizer, TExprDataSet* defaultDataSet);
  // The field nodes of the tree point back at their TMainExpr.
  TMainExpr(const TMainExpr&) = delete;
  TMainExpr& operator=(const TMainExpr&) = delete;

  // Compiles an expression text; an empty one (or one of blanks and comments) leaves no
  // expression. A text that does not parse raises EMiraError
  // " <message> at line : <line>, Column: <column>, token: <token>" (an unknown name gives
  // the message "Unknown Identifier <name>"); wrong tables, fields and arguments of
  // functions raise EExpression; a date literal that is no date raises EConvertError.
  void ParseExpression(const std::string& text);
  // The same, answering whether the expression refers to DefaultDataSet at least once.
  bool CheckExpression(const std::string& text);

  // The routine that builds a tree into the builder (the expression parser, or a test's own
  // calls); it reports a text that does not compile by raising.
  using TParseRoutine = std::function<void(TExprBuilder& builder)>;

  // Compiles: runs `parse` on a fresh builder, takes the single node left as Expression
  // (none for an empty text) and adds the referenced names to ReferencedFields.
  void CompileWith(const TParseRoutine& parse);
  // The same, answering whether the expression refers to DefaultDataSet at least once.
  bool CheckWith(const TParseRoutine& parse);

  std::unique_ptr<TExpression> OnIdentifier(TExprBuilder& builder, const std::string& qualifier,
                                            const std::string& identifier,
                                            std::unique_ptr<TParameterList>& params) override;

  TExprDataSet* DefaultDataSet;
  TExprHost* Analizer;
  bool MaxSizeMode = false;
  // "TABLE.FIELD" of every field the expression reads (upper case), each once.
  TStringList ReferencedFields;
  // When set, every dataset a field reference reads is counted in it (by its Source).
  TReferencedDatasetList* ReferencedDataSets = nullptr;
  // Field references to DefaultDataSet, and the first such field.
  int32_t DefaultDataSetRefs = 0;
  TExprField* SingleField = nullptr;
  // The first fields referenced, in order.
  std::array<TExprField*, MaxRecordedFields> Fields{};
  int FieldCount = 0;
  bool IsComplex = false;
  std::unique_ptr<TExpression> Expression;

 private:
  void Reset();
  std::unique_ptr<TExpression> FieldReference(const std::string& qualifier,
                                              const std::string& identifier);
  std::unique_ptr<TExpression> Function(const std::string& identifier,
                                        std::unique_ptr<TParameterList>& params);
};
