// An owning list of statements: the subqueries of a statement level, or the subqueries whose
// values a select column shows. Subqueries move between such lists while a column is parsed
// (Extract from one, Add to another); whatever a list still holds it frees with itself.
#pragma once

#include <memory>
#include <vector>

class TSqlStatement;

class TSubqueryList {
 public:
  TSubqueryList();
  ~TSubqueryList();
  TSubqueryList(const TSubqueryList&) = delete;
  TSubqueryList& operator=(const TSubqueryList&) = delete;
  TSubqueryList(TSubqueryList&& other) noexcept;
  TSubqueryList& operator=(TSubqueryList&& other) noexcept;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EMiraError for an index outside 0..Count-1.
  TSqlStatement* Items(int index) const;
  // Appends the statement and answers it; a null statement is not added and answers null.
  TSqlStatement* Add(std::unique_ptr<TSqlStatement> statement);
  // Removes the statement from the list and hands it to the caller.
  std::unique_ptr<TSqlStatement> Extract(int index);
  void Delete(int index);
  void Clear();
  int IndexOf(const TSqlStatement* statement) const;  // -1 when absent

 private:
  std::vector<std::unique_ptr<TSqlStatement>> FItems;
};
