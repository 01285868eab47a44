#include "app/Transfer.h"

void RunTransfer() {
  // Placeholder: nothing is imported yet; the caller's log lines record that the run took
  // place.
}
