// The largest single request made through operator new while a watch lasts, so that a test
// can show that a size read from a damaged file is not taken as an amount to reserve. The
// replaced operator new of this test program counts only while a watch is alive.
#pragma once

#include <cstddef>

class TAllocationWatch {
 public:
  TAllocationWatch();
  ~TAllocationWatch();
  TAllocationWatch(const TAllocationWatch&) = delete;
  TAllocationWatch& operator=(const TAllocationWatch&) = delete;

  size_t Largest() const;
};
