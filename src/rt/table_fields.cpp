// Field access on the selected work area.
#include <algorithm>
#include <cstring>

#include "rt/registry.h"
#include "rt/table.h"
#include "rt/table_area.h"

namespace rt {

using area::Area;

namespace {

// The selected area and a valid 1-based field position, or nullptr after an argument error.
Area* fieldArea(int pos, const char* operation) {
    Area* a = area::inUse(operation);
    if (!a) return nullptr;
    // Valid positions run from 1 to the field count. The bad position goes to the handler as the
    // error's argument.
    if (pos < 1 || pos > static_cast<int>(a->file->fields().size())) {
        ErrorSpec e;
        e.genCode = EG_ARG;
        e.subSystem = "BASE";
        e.subCode = 1009;
        e.description = "Argument error";
        e.operation = operation;
        e.args = newArray({Value(pos)});
        e.canDefault = true;
        raise(e);
        return nullptr;
    }
    return a;
}

// The field name goes in as the operation, and the calling operation as the argument.
void noField(std::string_view name, const char* operation) {
    ErrorSpec e;
    e.genCode = EG_NOVAR;
    e.subSystem = "BASE";
    e.subCode = 1003;
    e.description = "Variable does not exist";
    e.operation = std::string(name);
    e.args = newArray({Value(operation)});
    e.canDefault = true;
    raise(e);
}

}  // namespace

int fieldCount() {
    Area& a = area::current();
    return a.used() ? static_cast<int>(a.file->fields().size()) : 0;
}

// Field names are stored upper-cased, so the name is upper-cased before comparing. Gives 0,
// without an error, for an unknown name or when no table is open.
int fieldPos(std::string_view name) {
    Area& a = area::current();
    if (!a.used()) return 0;
    std::string key = upper(name);
    const auto& fs = a.file->fields();
    for (size_t i = 0; i < fs.size(); ++i)
        if (fs[i].name == key) return static_cast<int>(i) + 1;
    return 0;
}

// A bad position, or no table, gives an empty result with no error.
std::string fieldName(int pos) {
    Area& a = area::current();
    if (!a.used() || pos < 1 || pos > static_cast<int>(a.file->fields().size())) return {};
    return a.file->fields()[static_cast<size_t>(pos - 1)].name;
}

FieldDef fieldInfo(int pos) {
    Area& a = area::current();
    if (!a.used() || pos < 1 || pos > static_cast<int>(a.file->fields().size())) return {};
    return a.file->fields()[static_cast<size_t>(pos - 1)];
}

Value fieldGet(int pos) {
    Area* a = fieldArea(pos, "FIELDGET");
    if (!a) return {};
    size_t i = static_cast<size_t>(pos - 1);
    // Reads the area's buffered `rec`, so unflushed changes show. At the end of file it decodes
    // the blank record.
    return dbf::decode(a->file->fields()[i], a->rec.data() + a->file->offset(static_cast<int>(i)));
}

bool fieldPut(int pos, const Value& v) {
    Area* a = fieldArea(pos, "FIELDPUT");
    if (!a) return false;
    // Gives false here without raising anything.
    if (a->eof) return false;  // no record to change at the end of file
    if (a->file->readOnly()) {
        area::raiseTableError(EG_WRITE, 1006, "Write error: table is read-only", a->path, 0,
                              "FIELDPUT");
        return false;
    }
    size_t i = static_cast<size_t>(pos - 1);
    const FieldDef& f = a->file->fields()[i];
    // encode leaves the bytes unchanged on failure. On success the change stays in `rec` and is
    // written on the next flush, load or close.
    int code = dbf::encode(f, v, a->rec.data() + a->file->offset(static_cast<int>(i)));
    if (code != 0) {
        ErrorSpec e;
        e.genCode = code;
        e.subSystem = "DBFNTX";
        // Besides EG_DATATYPE, encode gives only EG_DATAWIDTH, which gets 1021.
        e.subCode = code == EG_DATATYPE ? 1020 : 1021;
        e.description = code == EG_DATATYPE ? "Data type error" : "Data width error";
        e.operation = f.name;
        e.args = newArray({v});
        e.canDefault = true;
        raise(e);
        return false;
    }
    a->dirty = true;
    if (a->index) a->index->stale = true;
    return true;
}

// The quiet form: every refusal gives false with no error. For width 5, "ab" is stored as "ab   "
// and "abcdefg" as "abcde".
bool fieldPutText(int pos, std::string_view text) {
    Area& a = area::current();
    if (!a.used() || a.eof || a.file->readOnly() || pos < 1 ||
        pos > static_cast<int>(a.file->fields().size()))
        return false;
    size_t i = static_cast<size_t>(pos - 1);
    const FieldDef& f = a.file->fields()[i];
    char* p = a.rec.data() + a.file->offset(static_cast<int>(i));
    if (f.type == 'C') {
        const size_t w = static_cast<size_t>(f.width);
        const size_t n = std::min(text.size(), w);
        std::memcpy(p, text.data(), n);
        std::memset(p + n, ' ', w - n);
    } else if (dbf::numberInForm(f, text)) {
        // numberInForm accepts only a text exactly the field's width, so the copy fills the field.
        std::memcpy(p, text.data(), text.size());
    } else {
        return false;
    }
    a.dirty = true;
    if (a.index) a.index->stale = true;
    return true;
}

Value fieldGet(std::string_view name) {
    int pos = fieldPos(name);
    if (pos == 0) {
        // With no table open, inUse has already raised its own error, so noField is raised only
        // when a table is in use.
        if (area::inUse("FIELDGET")) noField(name, "FIELDGET");
        return {};
    }
    return fieldGet(pos);
}

bool fieldPut(std::string_view name, const Value& v) {
    int pos = fieldPos(name);
    if (pos == 0) {
        if (area::inUse("FIELDPUT")) noField(name, "FIELDPUT");
        return false;
    }
    return fieldPut(pos, v);
}

}  // namespace rt
