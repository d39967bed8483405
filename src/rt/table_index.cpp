// Index orders of the work areas: building the key list, writing the NTX file, and the
// controlling order the record pointer follows.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rt/date.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "rt/table_area.h"
#include "rt/table_ntx.h"

namespace rt {

namespace area {

namespace {

// Every number key is this many characters long, so lengths never decide the order.
constexpr int kNumberKeySize = 20;

// A number as a key text that sorts in numeric order: non-negative numbers zero-padded,
// negative ones behind a "," (which sorts before the digits) with their digits complemented.
std::string numberKey(double d, int decimals) {
    char buf[64];
    // For example, 12.5 with 2 decimals gives "00000000000000012.50". For -12.5 the digits are
    // complemented and the first one replaced, giving ",9999999999999987.49". A larger magnitude
    // complements to a smaller text and so sorts earlier.
    std::snprintf(buf, sizeof buf, "%0*.*f", kNumberKeySize, decimals, std::fabs(d));
    std::string s(buf);
    // A result wider than the key keeps only its last kNumberKeySize characters.
    if (s.size() > static_cast<size_t>(kNumberKeySize))
        s = s.substr(s.size() - static_cast<size_t>(kNumberKeySize));
    if (d < 0) {
        for (char& c : s)
            if (c >= '0' && c <= '9') c = static_cast<char>('0' + ('9' - c));
        s[0] = ',';
    }
    return s;
}

std::string dateKey(Date d) {
    // Year, month and day texts sort in date order. An empty date gives eight blanks, which sort
    // before any digit.
    if (d.empty()) return std::string(8, ' ');
    int y = 0, m = 0, dd = 0;
    dateParts(d, y, m, dd);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
    return buf;
}

bool keyText(const Value& v, char type, std::string& out) {
    // The type is fixed by the first key, so a later record whose key has another type fails here.
    if (v.typeLetter() != type) return false;
    switch (type) {
        case 'C': out = v.text(); return true;
        case 'N': out = numberKey(v.num(), v.decimals()); return true;
        case 'D': out = dateKey(v.date()); return true;
        case 'L': out = v.logical() ? "T" : "F"; return true;
        default: return false;
    }
}

void keyTypeError(const Area& a, const Value& v) {
    ErrorSpec e;
    e.genCode = EG_DATATYPE;
    e.subSystem = "DBFNTX";
    e.subCode = 1026;
    e.description = "Data type error: index key";
    e.filename = a.index->path;
    e.args = newArray({v});
    e.canDefault = true;
    raise(e);
}

}  // namespace

// The walk counter lets walked() refuse close or replace while the key block runs, and the
// destructor undoes it on every return. The area is selected so that field references in the block
// see this table. The record pointer and flags are saved and put back afterwards.
bool buildIndex(Area& a, int areaNo) {
    // The key block may run any code: the area's table and index stay while it walks them.
    struct Walk {
        Area& a;
        explicit Walk(Area& area) : a(area) { ++a.walks; }
        ~Walk() { --a.walks; }
    } walk(a);
    Index& ix = *a.index;
    int savedArea = selected();
    long savedRec = a.recNo;
    bool savedEof = a.eof, savedBof = a.bof;
    dbSelectArea(areaNo);

    long count = a.file->recordCount();
    std::vector<ntx::Key> keys;
    keys.reserve(static_cast<size_t>(count));
    char type = 0;
    int size = 0, decimals = 0;
    bool ok = true;
    // The empty table still needs the key's type and size: take them from the blank record.
    for (long r = (count == 0 ? 0 : 1); ok && r <= count; ++r) {
        load(a, r == 0 ? 1 : r);
        Value v = eval(ix.key);
        if (type == 0) {
            type = v.typeLetter();
            decimals = type == 'N' ? v.decimals() : 0;
        }
        std::string text;
        if (!keyText(v, type, text)) {
            keyTypeError(a, v);
            ok = false;
            break;
        }
        // The first key's length fixes the size. Later texts are padded with blanks or cut to it.
        if (size == 0) size = static_cast<int>(text.size());
        if (size < 1 || size > ntx::kMaxKeySize) {
            keyTypeError(a, v);
            ok = false;
            break;
        }
        text.resize(static_cast<size_t>(size), ' ');
        if (r > 0) keys.push_back({std::move(text), r});
    }

    if (ok) {
        // Record order is kept among equal keys. Rows often arrive already in key order.
        auto byKey = [](const ntx::Key& x, const ntx::Key& y) { return x.text < y.text; };
        if (!std::is_sorted(keys.begin(), keys.end(), byKey))
            std::stable_sort(keys.begin(), keys.end(), byKey);
        // After the stable sort, std::unique keeps the first of each run of equal keys, which is
        // the lowest record number.
        if (ix.unique) {
            auto end = std::unique(keys.begin(), keys.end(), [](const ntx::Key& x, const ntx::Key& y) {
                return x.text == y.text;
            });
            keys.erase(end, keys.end());
        }
        for (;;) {
            int err = ntx::write(ix.path, ix.keyText, size, decimals, ix.unique, keys);
            if (err == 0) break;
            if (!raiseTableError(EG_CREATE, 1004, "Create error", ix.path, err, "DBCREATEINDEX")) {
                ok = false;
                break;
            }
        }
    }
    // `posOf` gets count + 1 entries, with index 0 unused. Records left out by a unique key keep
    // 0. On failure, the old order and the stale flag stay as they were.
    if (ok) {
        ix.order.clear();
        ix.order.reserve(keys.size());
        ix.posOf.assign(static_cast<size_t>(count) + 1, 0);
        for (const ntx::Key& k : keys) {
            ix.order.push_back(k.recNo);
            ix.posOf[static_cast<size_t>(k.recNo)] = static_cast<long>(ix.order.size());
        }
        ix.stale = false;
    }

    // load resets the flags and flushes, so the saved flags are put back after it.
    load(a, savedRec);
    a.eof = savedEof;
    a.bof = savedBof;
    dbSelectArea(savedArea);
    return ok;
}

}  // namespace area

// The index file keeps an extension it already has: "cust" becomes "cust.ntx" and "cust.idx"
// stays. The new Index replaces any earlier one without rebuilding it.
bool dbCreateIndex(const std::string& file, const std::string& keyText, const Value& key,
                   bool unique) {
    area::Area* a = area::inUse("DBCREATEINDEX");
    if (!a || area::walked(*a, "DBCREATEINDEX")) return false;
    auto ix = std::make_unique<area::Index>();
    ix->path = area::withExtension(file, ".ntx", false);
    ix->keyText = keyText;
    ix->key = key;
    ix->unique = unique;
    a->index = std::move(ix);
    // Kept inactive during the build, so that pointer movement inside the key block follows
    // physical order and freshOrder starts no second build.
    a->indexActive = false;
    if (!area::buildIndex(*a, area::selected())) {
        // A failed build drops the index, and the area stays in physical order.
        a->index.reset();
        return false;
    }
    a->indexActive = true;
    dbGoTop();
    return true;
}

// Gives the previous order number. 0 switches to physical order, and 1 takes effect only when an
// index exists. Any other value changes nothing.
int ordSetFocus(int n) {
    area::Area& a = area::current();
    int previous = ordNumber();
    if (!a.used()) return 0;
    if (n == 0) a.indexActive = false;
    else if (n == 1 && a.index) a.indexActive = true;
    return previous;
}

// 1 only when the area holds a table and its index controls the order.
int ordNumber() {
    area::Area& a = area::current();
    return a.used() && a.indexActive ? 1 : 0;
}

}  // namespace rt
