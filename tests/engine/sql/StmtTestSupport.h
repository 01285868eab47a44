// Stand-ins for what the statement model only points at: compiled expressions that count
// how often they are freed, datasets that are mere addresses, and a statement class that
// counts its live instances (as an analyser would be made by NewStatement).
#pragma once

#include <memory>

#include "engine/sql/SqlStatement.h"
#include "engine/sql/StmtResolver.h"

namespace stmt_test {

inline int FreedResolvers = 0;

inline void CountFree(TMainExpr*) {
  ++FreedResolvers;
}

// A non-null resolver that is never dereferenced; freeing it counts.
inline TResolverPtr FakeResolver() {
  static char slots[256];
  static int next = 0;
  return TResolverPtr(reinterpret_cast<TMainExpr*>(&slots[next++ % 256]),
                      TResolverDeleter{&CountFree});
}

inline TDataSet* FakeDataSet(int n) {
  static char slots[16];
  return reinterpret_cast<TDataSet*>(&slots[n % 16]);
}

class TCountingStatement : public TSqlStatement {
 public:
  explicit TCountingStatement(TSqlStatement* parent = nullptr) : TSqlStatement(parent) { ++Live; }
  ~TCountingStatement() override { --Live; }
  std::unique_ptr<TSqlStatement> NewStatement(TSqlStatement* parent) override {
    return std::make_unique<TCountingStatement>(parent);
  }
  static inline int Live = 0;
};

}  // namespace stmt_test
