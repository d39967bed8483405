// Cursor moves, search and deletion, and the cursor's operations by name.
#include <string>

#include "rt/error.h"
#include "rt/registry.h"
#include "results/args.h"
#include "results/tcursor.h"
#include "results/tcursor_impl.h"

namespace results {

namespace {

// Evaluates a condition; a result that is not a logical is a run-time error, after which
// the caller stops (std::nullopt).
std::optional<bool> test(const rt::Value& condition, const char* operation) {
    rt::Value r = rt::eval(condition);
    if (r.isLogical()) return r.logical();
    // A non-logical result raises an argument error that carries the result and allows a default.
    // Whatever raise does afterwards, the caller receives nullopt and stops its walk.
    rt::ErrorSpec e;
    e.genCode = rt::EG_ARG;
    e.subCode = 1066;
    e.description = "Argument error: conditional";
    e.operation = operation;
    e.args = rt::newArray({r});
    e.canDefault = true;
    rt::raise(e);
    return std::nullopt;
}

// A non-array aDATA is replaced with an empty array, so callers can always index and erase without
// checking.
rt::ArrayRef rows(const rt::ObjectRef& c) {
    rt::Value& v = c->slot(CS_ADATA);
    if (!v.isArray() || !v.array()) v = rt::newArray();
    return v.array();
}

}  // namespace

// The target is clamped to 0..count+1, and getRow sends row 0 to the phantom row count+1 with both
// flags set. From row 3 of 5, skip 10 gives target 6, the cursor stops at 6 and 3 is returned.
// Skip -10 lands on row 6 as well.
long skip(const rt::ObjectRef& c, long n) {
    long before = intSlot(c, CS_NCURROW);
    long count = intSlot(c, CS_NNUMROWS);
    long target = before + n;
    if (target < 1) target = 0;
    if (target > count) target = count + 1;
    getRow(c, target);
    return intSlot(c, CS_NCURROW) - before;
}

bool locate(const rt::ObjectRef& c, const rt::Value& condition) {
    // This position is restored only when nothing matched; a match leaves the cursor on the
    // matching row.
    long saved = recNo(c);
    c->slot(CS_BFOUND) = false;
    getRow(c, 1);
    bool last = false;
    bool found = false;
    // The walk ends at the rows the cursor holds, however far nNumRows (a member the module
    // may set) reaches past them.
    while (!eof(c).logical() && static_cast<size_t>(recNo(c)) <= rows(c)->items.size()) {
        std::optional<bool> r = test(condition, "LOCATE");
        // A failed test breaks before last changes, so last is still false here, because an
        // earlier true would already have ended the loop.
        if (!r) break;
        last = *r;
        if (last) {
            found = true;
            break;
        }
        skip(c, 1);
    }
    if (!found) getRow(c, saved);
    // bFound mirrors the return value, so the Found method reports the outcome of the latest
    // Locate or DeleteFor.
    c->slot(CS_BFOUND) = last;
    return last;
}

void deleteRow(const rt::ObjectRef& c) {
    long cur = intSlot(c, CS_NCURROW);
    long count = intSlot(c, CS_NNUMROWS);
    rt::ArrayRef data = rows(c);
    // Only a real row is removed: one inside both nNumRows and the held rows. On BOF, on the
    // phantom row or with a stale count, nothing happens.
    if (cur < 1 || cur > count || static_cast<size_t>(cur) > data->items.size()) return;
    data->items.erase(data->items.begin() + (cur - 1));
    // nCurRow and aRow are not reloaded, so the column members still show the deleted row until
    // the next getRow.
    c->slot(CS_NNUMROWS) = static_cast<long>(data->items.size());
}

bool deleteFor(const rt::ObjectRef& c, const rt::Value& condition) {
    c->slot(CS_BFOUND) = false;
    bool last = false;
    rt::ArrayRef data = rows(c);
    // i is 1-based. After an erase it stays put, so the following row slides into the same
    // position. With rows A, B, C where only B matches, i runs 1, 2, 2.
    size_t i = 1;
    while (i <= data->items.size()) {
        // The count is refreshed before each getRow because getRow decides real row versus phantom
        // row from nNumRows.
        c->slot(CS_NNUMROWS) = static_cast<long>(data->items.size());
        getRow(c, static_cast<long>(i));
        std::optional<bool> r = test(condition, "DELETEFOR");
        if (!r) {
            last = false;
            break;
        }
        // last ends up as the result for the last row tested, not a record of whether any row was
        // deleted.
        last = *r;
        if (last) data->items.erase(data->items.begin() + static_cast<long>(i - 1));
        else ++i;
    }
    // Resynchronises nNumRows with the remaining rows and returns to row 1, so the cursor position
    // before the call is lost.
    configure(c);
    return last;
}

namespace {

// A nil argument means "not given". A non-number flags the call as bad instead of being coerced,
// and a number is taken through integer().
std::optional<long> optRow(const rt::Args& a, size_t i, bool& bad) {
    const rt::Value& v = arg(a, i);
    if (v.isNil()) return std::nullopt;
    if (!v.isNumber()) {
        bad = true;
        return std::nullopt;
    }
    return static_cast<long>(v.integer());
}

using Self = const rt::ObjectRef&;

}  // namespace

void addCursorMethods(rt::Class& k) {
    // New returns the cursor itself, so creation and column setup can be written in one
    // expression.
    k.addMethod("New", [](Self c, rt::Args& a) -> rt::Value {
        if (!arg(a, 0).isNil() && !arg(a, 0).isArray()) return argFailure("NEW", a);
        cursorNew(c, arg(a, 0));
        return c;
    });
    k.addMethod("Configure", [](Self c, rt::Args&) -> rt::Value {
        configure(c);
        return {};
    });
    k.addMethod("Skip", [](Self c, rt::Args& a) -> rt::Value {
        bool bad = false;
        std::optional<long> n = optRow(a, 0, bad);
        if (bad) return argFailure("SKIP", a);
        return skip(c, n.value_or(1));
    });
    // The second argument is validated as an optional logical and used as the next flag; the first
    // is the row number.
    k.addMethod("GetRow", [](Self c, rt::Args& a) -> rt::Value {
        bool bad = false;
        std::optional<long> row = optRow(a, 0, bad);
        if (bad || !optLogical(a, 2)) return argFailure("GETROW", a);
        getRow(c, row, arg(a, 2).logical());
        return {};
    });
    k.addMethod("Bof", [](Self c, rt::Args&) { return bof(c); });
    k.addMethod("Eof", [](Self c, rt::Args&) { return eof(c); });
    // Unlike recNo and lastRec, these return the slot values exactly as stored, without conversion
    // to long.
    k.addMethod("RecNo", [](Self c, rt::Args&) { return c->slot(CS_NCURROW); });
    k.addMethod("LastRec", [](Self c, rt::Args&) { return c->slot(CS_NNUMROWS); });
    k.addMethod("GoTop", [](Self c, rt::Args&) -> rt::Value {
        getRow(c, 1);
        return {};
    });
    k.addMethod("GoBottom", [](Self c, rt::Args&) -> rt::Value {
        // On an empty cursor this asks for row 0, which getRow treats as "no rows" and sets to row
        // 1 with both flags true.
        getRow(c, intSlot(c, CS_NNUMROWS));
        return {};
    });
    k.addMethod("GoTo", [](Self c, rt::Args& a) -> rt::Value {
        bool bad = false;
        std::optional<long> row = optRow(a, 0, bad);
        if (bad) return argFailure("GOTO", a);
        getRow(c, row);
        return {};
    });
    k.addMethod("Destroy", [](Self c, rt::Args&) -> rt::Value {
        destroy(c);
        return {};
    });
    k.addMethod("Locate", [](Self c, rt::Args& a) -> rt::Value { return locate(c, arg(a, 0)); });
    k.addMethod("Found", [](Self c, rt::Args&) { return c->slot(CS_BFOUND); });
    k.addMethod("Delete", [](Self c, rt::Args&) -> rt::Value {
        deleteRow(c);
        return {};
    });
    k.addMethod("DeleteFor", [](Self c, rt::Args& a) -> rt::Value { return deleteFor(c, arg(a, 0)); });
}

namespace {

// The class is built on first use by cursorClass, so registration and the host functions share one
// class.
void registerCursor() { rt::defineClass(cursorClass()); }

rt::SurfaceRegistrar registrar(registerCursor);

}  // namespace

}  // namespace results
