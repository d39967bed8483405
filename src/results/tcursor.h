// TCursor: an in-memory result set with a current row, read by callers through one member per
// column and moved like a table's record pointer.
#pragma once

#include <optional>

#include "rt/object.h"
#include "rt/value.h"

namespace results {

// Slots of the declared members, in declaration order.
enum CursorSlot : size_t {
    CS_AESTRUCT, CS_AROW, CS_ADATA, CS_LOROW, CS_BFOUND, CS_NNUMROWS, CS_NCURROW, CS_NNUMFIELDS
};

// The class "TCursor", built on first use and kept for the process.
rt::ClassRef cursorClass();
// A new instance, every member at its default (not usable before cursorNew).
rt::ObjectRef newCursor();

// The operations, for host code; modules send the same by name.
void cursorNew(const rt::ObjectRef& c, const rt::Value& columns);
void configure(const rt::ObjectRef& c);
long skip(const rt::ObjectRef& c, long n = 1);
void getRow(const rt::ObjectRef& c, std::optional<long> row = std::nullopt, bool next = false);
rt::Value bof(const rt::ObjectRef& c);
rt::Value eof(const rt::ObjectRef& c);
long recNo(const rt::ObjectRef& c);
long lastRec(const rt::ObjectRef& c);
void destroy(const rt::ObjectRef& c);
bool locate(const rt::ObjectRef& c, const rt::Value& condition);
void deleteRow(const rt::ObjectRef& c);
bool deleteFor(const rt::ObjectRef& c, const rt::Value& condition);

// Hands a filled row array to the cursor's aDATA without copying (for the decoders).
rt::ArrayRef cursorData(const rt::ObjectRef& c);

}  // namespace results
