// The table functions that run-time modules call by name.
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table.h"

namespace rt {

namespace {

constexpr int kArgSubCode = 1099;

// An index past the end of the call's arguments reads as one shared nil value, so a caller may
// leave trailing optional arguments out and the typed accessors then give their neutral values
// (false, 0, empty text).
const Value& arg(const Args& a, size_t i) {
    static const Value none;
    return i < a.size() ? a[i] : none;
}

// Each opt check accepts nil or the one named type, so an absent argument passes and its accessor
// later yields the neutral value.
bool optText(const Args& a, size_t i) { return arg(a, i).isNil() || arg(a, i).isText(); }
bool optLogical(const Args& a, size_t i) { return arg(a, i).isNil() || arg(a, i).isLogical(); }
bool optNumber(const Args& a, size_t i) { return arg(a, i).isNil() || arg(a, i).isNumber(); }

// Reports a wrong argument under the function's name with every argument received, using the
// sub-code above, and hands back argError's result as the call's result.
Value bad(const char* name, const Args& a) { return argError(kArgSubCode, name, a); }

void registerTables() {
    defineFunction("DBCREATE", [](Args& a) -> Value {
        if (!arg(a, 0).isText() || !arg(a, 1).isArray()) return bad("DBCREATE", a);
        dbCreate(std::string(arg(a, 0).text()), arg(a, 1));
        return {};
    });
    // DBUSEAREA(lNewArea, cDriver, cName, cAlias, lShared, lReadOnly)
    defineFunction("DBUSEAREA", [](Args& a) -> Value {
        // Only the file name in the third argument is required; absent logicals are passed on as
        // false and an absent alias as empty text.
        if (!optLogical(a, 0) || !optText(a, 1) || !arg(a, 2).isText() || !optText(a, 3) ||
            !optLogical(a, 4) || !optLogical(a, 5))
            return bad("DBUSEAREA", a);
        dbUseArea(arg(a, 0).logical(), std::string(arg(a, 2).text()), arg(a, 3).text(), arg(a, 4).logical(),
                  arg(a, 5).logical());
        return {};
    });
    defineFunction("DBSELECTAREA", [](Args& a) -> Value {
        // A number selects an area by its number, a text by its name; any other type, nil
        // included, is an argument error.
        if (arg(a, 0).isNumber()) dbSelectArea(static_cast<int>(arg(a, 0).integer()));
        else if (arg(a, 0).isText()) dbSelectArea(std::string_view(arg(a, 0).text()));
        else return bad("DBSELECTAREA", a);
        return {};
    });
    defineFunction("DBAPPEND", [](Args&) -> Value {
        dbAppend();
        return {};
    });
    // DBCREATEINDEX(cFile, cKeyText, bKey, lUnique)
    defineFunction("DBCREATEINDEX", [](Args& a) -> Value {
        if (!arg(a, 0).isText() || !optText(a, 1) || !arg(a, 2).isBlock() || !optLogical(a, 3))
            return bad("DBCREATEINDEX", a);
        // Without key text the index gets an empty std::string; the key itself comes from the
        // block in the third argument.
        dbCreateIndex(std::string(arg(a, 0).text()), std::string(arg(a, 1).text()), arg(a, 2), arg(a, 3).logical());
        return {};
    });
    defineFunction("ORDSETFOCUS", [](Args& a) -> Value {
        if (!optNumber(a, 0)) return bad("ORDSETFOCUS", a);
        // The current order number is read before any change, so the call reports the order that
        // was in focus; with no argument it only reports.
        int previous = ordNumber();
        if (arg(a, 0).isNumber()) ordSetFocus(static_cast<int>(arg(a, 0).integer()));
        return previous;
    });
    defineFunction("DBCLOSEAREA", [](Args&) -> Value {
        dbCloseArea();
        return {};
    });
    defineFunction("DBCLOSEALL", [](Args&) -> Value {
        dbCloseAll();
        return {};
    });
    defineFunction("DBGOTOP", [](Args&) -> Value {
        dbGoTop();
        return {};
    });
    defineFunction("DBGOBOTTOM", [](Args&) -> Value {
        dbGoBottom();
        return {};
    });
    defineFunction("DBGOTO", [](Args& a) -> Value {
        if (!arg(a, 0).isNumber()) return bad("DBGOTO", a);
        dbGoTo(static_cast<long>(arg(a, 0).integer()));
        return {};
    });
    defineFunction("DBSKIP", [](Args& a) -> Value {
        if (!optNumber(a, 0)) return bad("DBSKIP", a);
        // No argument moves one record forward; a number moves by its truncated value, so -2.9
        // moves back two.
        dbSkip(arg(a, 0).isNil() ? 1 : static_cast<long>(arg(a, 0).integer()));
        return {};
    });
    defineFunction("EOF", [](Args&) -> Value { return dbEof(); });
    defineFunction("BOF", [](Args&) -> Value { return dbBof(); });
    defineFunction("RECNO", [](Args&) -> Value { return dbRecNo(); });
    defineFunction("RECCOUNT", [](Args&) -> Value { return dbRecCount(); });
    defineFunction("LASTREC", [](Args&) -> Value { return dbRecCount(); });
    defineFunction("NETERR", [](Args& a) -> Value {
        // Returns the flag as it stood before the call; a logical argument then sets it, and any
        // other argument leaves it as it is.
        bool was = netErr();
        if (arg(a, 0).isLogical()) setNetErr(arg(a, 0).logical());
        return was;
    });
    defineFunction("FCOUNT", [](Args&) -> Value { return fieldCount(); });
    defineFunction("FIELDPOS", [](Args& a) -> Value {
        if (!arg(a, 0).isText()) return bad("FIELDPOS", a);
        return fieldPos(arg(a, 0).text());
    });
    defineFunction("FIELDNAME", [](Args& a) -> Value {
        if (!arg(a, 0).isNumber()) return bad("FIELDNAME", a);
        return fieldName(static_cast<int>(arg(a, 0).integer()));
    });
    defineFunction("FIELDGET", [](Args& a) -> Value {
        if (!arg(a, 0).isNumber()) return bad("FIELDGET", a);
        return fieldGet(static_cast<int>(arg(a, 0).integer()));
    });
    defineFunction("FIELDPUT", [](Args& a) -> Value {
        if (!arg(a, 0).isNumber()) return bad("FIELDPUT", a);
        // The second argument, nil when absent, is kept so it can be returned when fieldPut
        // reports success; a failed put returns nil.
        Value v = arg(a, 1);
        return fieldPut(static_cast<int>(arg(a, 0).integer()), v) ? v : Value();
    });
    defineFunction("ALIAS", [](Args& a) -> Value {
        if (!optNumber(a, 0)) return bad("ALIAS", a);
        // With no argument the number read is 0, and that 0 is what aliasOf receives.
        return aliasOf(static_cast<int>(arg(a, 0).integer()));
    });
    defineFunction("SELECT", [](Args& a) -> Value {
        if (!optText(a, 0)) return bad("SELECT", a);
        // With no argument areaOf receives an empty text.
        return areaOf(arg(a, 0).text());
    });
}

// A namespace-scope object, built when the program's statics are initialised, that hands
// registerTables to SurfaceRegistrar.
SurfaceRegistrar registrar(registerTables);

}  // namespace

}  // namespace rt
