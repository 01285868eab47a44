// Placeholder of the table component until the table dataset lands on this branch.
#pragma once

#include "platform/Object.h"

class TVorTable : public TComponent {
 public:
  using TComponent::TComponent;
};
