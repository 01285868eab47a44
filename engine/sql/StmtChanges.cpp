/*
 * Sets an INSERT target; a string-literal token is unquoted and flagged as a path.
 */
#include "engine/sql/StmtChanges.h"

#include "engine/sql/SqlLiteral.h"

void TInsertItem::SetTable(const std::string& nameToken) {
  IsFullPath = IsSqlStringToken(nameToken);
  TableName = IsFullPath ? UnquoteSqlValue(nameToken) : nameToken;
}
