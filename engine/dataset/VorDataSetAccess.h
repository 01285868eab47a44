// A lock bracket held for the length of one dataset operation: opened only when the dataset
// holds none (or, for a write, raised from a read bracket), ended only when this scope opened
// it (a resynchronisation's deferred bracket belongs to the resynchronisation). End() ends
// it on the success path and passes a failure on; the destructor ends it when
// the operation fails, swallowing a second failure so that the first one travels.
#pragma once

#include "engine/dataset/VorDataSet.h"

class TAccessScope {
 public:
  TAccessScope(TVorDataSet& dataSet, bool write) : FDataSet(dataSet) {
    if (write) {
      if (dataSet.WriteLocked()) return;
      // Writing inside a read bracket raises its lock; the outer bracket still ends it.
      FRaised = dataSet.ReadLocked();
      dataSet.BeginWrite();
      FBegan = !FRaised;
    } else if (!dataSet.ReadLocked()) {
      dataSet.BeginRead();
      FBegan = !dataSet.TakeDeferredBracket();
    }
  }
  ~TAccessScope() {
    if (!FBegan) return;
    try {
      FDataSet.EndAccess();
    } catch (...) {
      // The operation's own failure is the one the caller must see.
    }
  }
  TAccessScope(const TAccessScope&) = delete;
  TAccessScope& operator=(const TAccessScope&) = delete;

  void End() {
    if (FRaised) {
      FRaised = false;
      FDataSet.WriteTableHeader();
    }
    if (!FBegan) return;
    FBegan = false;
    FDataSet.EndAccess();
  }
  bool Began() const { return FBegan; }

 private:
  TVorDataSet& FDataSet;
  bool FBegan = false;
  bool FRaised = false;
};
