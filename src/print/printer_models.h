// The built-in printer-model tables: control-code texts per printer model.
#pragma once

#include "rt/value.h"

namespace print {

// The 121-row model table: each row is {row number, model name, 26 or 27 code texts}. A new
// table on every call, so callers may change what they get.
rt::ArrayRef getPrn();
// The printer dialog's 8-row model table, same row shape.
rt::ArrayRef localGetPrn();

}  // namespace print
