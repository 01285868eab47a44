// The product import that a run with the argument "transfer" performs before the main loop.
#pragma once

// Placeholder: the import is not built yet, so this imports nothing. It is meant to fill the
// product catalogue from the import source.
void RunTransfer();
