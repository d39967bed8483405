// Internals shared by the cursor's source files.
#pragma once

#include <vector>

#include "rt/object.h"
#include "results/tcursor.h"

namespace results {

// A cursor object: the declared members live in the slots; the begin and end flags are
// hidden from callers and kept here.
struct CursorObject : rt::Object {
    using rt::Object::Object;
    rt::Value lEof;
    rt::Value lBof;
    // Member slots of the columns, cached for one column list.
    rt::ArrayRef slotsFor;
    size_t slotsClassSize = 0;
    std::vector<long> slots;
};

CursorObject& state(const rt::ObjectRef& c);
long intSlot(const rt::ObjectRef& c, size_t slot);
void addCursorMethods(rt::Class& cls);

}  // namespace results
