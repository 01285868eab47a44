/*
 * Gives every object its dynamic class name, demangled and stripped of outer qualifiers, and keeps
 * TComponent's mutual destroy-notification links. Each link is stored on both sides:
 * FreeNotification adds each component to the other's list, RemoveFreeNotification erases both
 * entries, and the destructor unlinks each partner before calling its Notification.
 */
#include "platform/Object.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// Drops namespace qualifiers of the outermost name only, so that template arguments keep
// theirs ("ns::TList<ns::TItem>" -> "TList<ns::TItem>").
std::string Unqualified(const std::string& name) {
  // depth counts the open '<' and '('. Only a "::" at depth 0 moves start, so "a::B<c::D>" yields
  // "B<c::D>".
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<' || c == '(') {
      ++depth;
    } else if (c == '>' || c == ')') {
      --depth;
    } else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      start = i + 2;
      ++i;
    }
  }
  return name.substr(start);
}

}  // namespace

std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  // If demangling fails, the mangled name is used instead.
  return Unqualified(status == 0 && demangled ? demangled.get() : mangled);
}

TComponent::~TComponent() {
  // A receiver may remove further entries (its own or others') while it is told.
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    // The back-link is erased before the call, so the receiver's own destructor will not notify
    // this component, and its RemoveFreeNotification finds nothing left to remove.
    std::erase(other->FFreeNotifies, this);
    other->Notification(this, opRemove);
  }
}

void TComponent::FreeNotification(TComponent* component) {
  // Null and self are ignored. The find checks keep each pair listed once on each side.
  if (component == nullptr || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end())
    FFreeNotifies.push_back(component);
  auto& theirs = component->FFreeNotifies;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  std::erase(FFreeNotifies, component);
  std::erase(component->FFreeNotifies, this);
}
