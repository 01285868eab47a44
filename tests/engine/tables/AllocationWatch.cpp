/*
 * Replaces the global operator new so that, while at least one watch is alive, it records the
 * largest size requested. Each new watch resets that maximum to zero.
 */
#include "AllocationWatch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int> Watches{0};
std::atomic<size_t> LargestRequest{0};

}  // namespace

TAllocationWatch::TAllocationWatch() {
  LargestRequest = 0;
  ++Watches;
}

TAllocationWatch::~TAllocationWatch() {
  --Watches;
}

size_t TAllocationWatch::Largest() const {
  return LargestRequest;
}

void* operator new(size_t size) {
  if (Watches > 0) {
    size_t largest = LargestRequest;
    // On failure compare_exchange_weak reloads largest, so racing requests can only raise the
    // recorded maximum and never lower it.
    while (size > largest && !LargestRequest.compare_exchange_weak(largest, size)) {
    }
  }
  // A zero-byte request asks malloc for one byte, so that new never fails for size 0.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
