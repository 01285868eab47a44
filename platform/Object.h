// Root object and component of the class library: a class name for every object, and a
// component Name and Owner for objects that are configured by name (tables, queries, ...).
// Components that refer to one another ask to be told when the other is destroyed
// (FreeNotification), so that no reference outlives its object; the request is mutual.
#pragma once

#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject() = default;
  // The unqualified C++ class name of the dynamic type ("TDiskMgr").
  virtual std::string ClassName() const;
};

enum TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr) : Owner(owner) {}
  // Tells every component on the notification list that this one goes away. By then the
  // derived parts of this component are gone: a receiver may only forget the pointer.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  TComponent* Owner;

  // From now on, whichever of the two is destroyed first calls the other's Notification
  // with opRemove. Asking twice is harmless.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

 protected:
  virtual void Notification(TComponent* /*component*/, TOperation /*operation*/) {}

 private:
  std::vector<TComponent*> FFreeNotifies;
};
