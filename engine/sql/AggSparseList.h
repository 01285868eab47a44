// Running values of one aggregate, one accumulator per 1-based result row, kept sparsely:
// only rows that were written hold an accumulator. An accumulator holds the sum of the
// arguments (Value), the sum of their squares (SecondValue, for STDEV) and the number of rows
// (Count). Reading a row without an accumulator answers 0; writing any of the three values
// creates it with the other two at 0. Negative rows raise EMiraError "List Index Error!".
#pragma once

#include <cstdint>
#include <map>

class TAggSparseList {
 public:
  // The hint tells how many rows to expect; storage grows with the rows written.
  explicit TAggSparseList(int capacityHint = 0);

  double Value(int index) const;
  void SetValue(int index, double value);
  double SecondValue(int index) const;
  void SetSecondValue(int index, double value);
  int32_t Count(int index) const;
  void SetCount(int index, int32_t count);
  bool HasAccumulator(int index) const;

  // Highest row holding an accumulator + 1; 0 when empty.
  int Count() const;
  // Frees the accumulator of row index (when there is one) and moves every later one a row
  // down.
  void Delete(int index);
  void Clear() { FRows.clear(); }

 private:
  struct TAccumulator {
    double Value = 0;
    double SecondValue = 0;
    int32_t Count = 0;
  };
  const TAccumulator* Find(int index) const;
  TAccumulator& Ensure(int index);

  std::map<int, TAccumulator> FRows;
};
