// The cursor class, its members, and the loading of rows (New, Configure, GetRow).
#include "results/tcursor.h"

#include <set>
#include <string>

#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "results/tcursor_impl.h"

namespace results {

namespace {

const std::set<std::string>& ownMembers() {
    static const std::set<std::string> names = {"AESTRUCT", "AROW",  "ADATA", "LOROW",
                                                "BFOUND",   "NNUMROWS", "NCURROW",
                                                "NNUMFIELDS", "LEOF", "LBOF"};
    return names;
}

// The member name of a column entry: its first element without trailing blanks.
std::string columnName(const rt::Value& entry) {
    if (!entry.isArray() || entry.array()->items.empty()) return {};
    const rt::Value& name = entry.array()->items[0];
    if (!name.isText()) return {};
    std::string s(name.text());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A column name that the cursor itself uses (a member of its own or an operation) gets no
// member; such a column is reached through aRow only.
bool reserved(const rt::Class& cls, const std::string& name) {
    return name.empty() || ownMembers().count(rt::upper(name)) || cls.findMethod(name);
}

rt::ArrayRef arraySlot(const rt::ObjectRef& c, size_t slot) {
    rt::Value& v = c->slot(slot);
    if (!v.isArray() || !v.array()) v = rt::newArray();
    return v.array();
}

}  // namespace

CursorObject& state(const rt::ObjectRef& c) {
    if (auto* s = dynamic_cast<CursorObject*>(c.get())) return *s;
    static CursorObject detached(cursorClass());  // not a cursor made by the class function
    return detached;
}

long intSlot(const rt::ObjectRef& c, size_t slot) { return static_cast<long>(c->slot(slot).integer()); }

rt::ClassRef cursorClass() {
    static rt::ClassRef cls = [] {
        // The runtime has no common base class, so the declared members take slots 0 to 7.
        auto k = std::make_shared<rt::Class>("TCursor");
        k->addMember("aEstruct", rt::newArray());
        k->addMember("aRow", rt::newArray());
        k->addMember("aDATA", rt::newArray());
        k->addMember("loRow");
        k->addMember("bFound", false);
        k->addMember("nNumRows");
        k->addMember("nCurRow");
        k->addMember("nNumFields");
        k->setFactory([](const rt::ClassRef& c) { return std::make_shared<CursorObject>(c); });
        addCursorMethods(*k);
        return k;
    }();
    return cls;
}

rt::ObjectRef newCursor() { return cursorClass()->instantiate(); }

rt::ArrayRef cursorData(const rt::ObjectRef& c) { return arraySlot(c, CS_ADATA); }

void cursorNew(const rt::ObjectRef& c, const rt::Value& columns) {
    c->slot(CS_AESTRUCT) = columns.isArray() ? rt::clone(columns) : rt::Value(rt::newArray());
    c->slot(CS_NCURROW) = 1;
    c->slot(CS_NNUMROWS) = 0;
    c->slot(CS_NNUMFIELDS) = 0;
    rt::Class& cls = *c->cls();
    for (const rt::Value& entry : c->slot(CS_AESTRUCT).array()->items) {
        std::string name = columnName(entry);
        if (!reserved(cls, name)) cls.addMember(name);  // no-op when the class has it already
    }
}

// Member slots of the columns of the current aEstruct (-1: no member), kept while aEstruct
// stays the same list of the same length.
const std::vector<long>& columnSlots(const rt::ObjectRef& c) {
    CursorObject& s = state(c);
    rt::ArrayRef list = arraySlot(c, CS_AESTRUCT);
    if (s.slotsFor != list || s.slots.size() != list->items.size() ||
        s.slotsClassSize != c->cls()->memberCount()) {
        s.slots.clear();
        const rt::Class& cls = *c->cls();
        for (const rt::Value& entry : list->items) {
            std::string name = columnName(entry);
            s.slots.push_back(reserved(cls, name) ? -1 : cls.findMember(name));
        }
        s.slotsFor = list;
        s.slotsClassSize = cls.memberCount();
    }
    return s.slots;
}

void configure(const rt::ObjectRef& c) {
    long rows = static_cast<long>(arraySlot(c, CS_ADATA)->items.size());
    c->slot(CS_NNUMROWS) = rows;
    c->slot(CS_NCURROW) = 1;
    CursorObject& s = state(c);
    s.lBof = s.lEof = rows == 0;
    getRow(c);
}

void getRow(const rt::ObjectRef& c, std::optional<long> row, bool next) {
    CursorObject& s = state(c);
    long cur = intSlot(c, CS_NCURROW);
    long target = next ? cur + 1 : row.value_or(cur);
    long n = intSlot(c, CS_NNUMROWS);
    if (n <= 0) {
        s.lBof = s.lEof = true;
        cur = 1;
    } else if (target < 1) {
        s.lBof = s.lEof = true;
        cur = n + 1;
    } else if (target <= n) {
        s.lBof = s.lEof = false;
        cur = target;
    } else {
        s.lBof = false;
        s.lEof = true;
        cur = n + 1;
    }
    c->slot(CS_NCURROW) = cur;

    // Load: a copy of the row, or one empty text per column on the phantom row (also when a
    // caller shortened aDATA without configuring again).
    rt::ArrayRef data = arraySlot(c, CS_ADATA);
    rt::ArrayRef columns = arraySlot(c, CS_AESTRUCT);
    rt::ArrayRef values;
    if (n > 0 && cur <= n && static_cast<size_t>(cur) <= data->items.size() &&
        data->items[static_cast<size_t>(cur - 1)].isArray()) {
        values = rt::newArray(data->items[static_cast<size_t>(cur - 1)].array()->items);
    } else {
        values = rt::newArray(std::vector<rt::Value>(columns->items.size(), rt::Value("")));
    }
    c->slot(CS_AROW) = values;
    const std::vector<long>& slots = columnSlots(c);
    for (size_t i = 0; i < values->items.size() && i < slots.size(); ++i)
        if (slots[i] >= 0) c->slot(static_cast<size_t>(slots[i])) = values->items[i];
}

rt::Value bof(const rt::ObjectRef& c) { return state(c).lBof; }
rt::Value eof(const rt::ObjectRef& c) { return state(c).lEof; }
long recNo(const rt::ObjectRef& c) { return intSlot(c, CS_NCURROW); }
long lastRec(const rt::ObjectRef& c) { return intSlot(c, CS_NNUMROWS); }

void destroy(const rt::ObjectRef& c) {
    c->slot(CS_AROW) = rt::newArray();
    c->slot(CS_ADATA) = rt::newArray();
}

}  // namespace results
