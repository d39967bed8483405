// Decoders of the server's query-result block (see result_block.h for its layout). Each puts
// the date format "yyyy-mm-dd" in force while it runs and puts the previous one back.
//
// Malformed blocks: a negative field count gives no columns; a negative width counts as 0;
// when the row width adds up to 0 no rows are cut, whatever bytes follow the names; a block
// whose name area ends before its last name raises a bound error (default allowed) and the
// decoder then returns no value, and so does a block whose rows would hold far more values
// than it has bytes (many zero-width fields: a run-time error rather than exhausting
// memory). Columns named like one of the cursor's own members or
// operations get no member and are read through aRow.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace results {

// A new TCursor holding the block, on its first row. A reply beginning with "ERROR" gives an
// empty cursor. A block whose name area is cut before its last name raises a bound error and
// gives no value.
rt::Value str2Cursor(std::string_view reply);

// Creates the table temp/<name>.dbf from the block, opens it exclusively in a new work area
// under the alias <name> (left selected), appends one record per row and, with `withIndex`,
// builds temp/<name>.ntx on the field CODIGO as the controlling order. Failures are run-time
// errors through the error handler (a block without fields cannot make a table: create error).
void str2Dbf(std::string_view reply, const std::string& name, bool withIndex = true);
// The same at a given path (without extension) instead of temp/<name>.
void str2DbfAt(std::string_view reply, const std::string& path, const std::string& name,
               bool withIndex = true);

// One field's value by its type text.
rt::Value str2XValue(std::string_view text, std::string_view type);

}  // namespace results
