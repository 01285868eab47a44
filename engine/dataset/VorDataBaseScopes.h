// Scopes that give back what an operation of the connection took: the database header lock
// (held for every change of the catalogue) when the scope took it.
#pragma once

class TVorDataBase;

class THeaderLockScope {
 public:
  // Takes the header lock unless the connection holds it already.
  explicit THeaderLockScope(TVorDataBase& database);
  // Gives back a lock taken here; a failure to do so is dropped (the lock is gone anyway).
  ~THeaderLockScope();
  THeaderLockScope(const THeaderLockScope&) = delete;
  THeaderLockScope& operator=(const THeaderLockScope&) = delete;

  // Gives back a lock taken here now, passing a failure on.
  void Release();

 private:
  TVorDataBase& FDatabase;
  bool FTaken = false;
};
