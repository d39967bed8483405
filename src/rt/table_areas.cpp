// Work areas: opening, selecting and closing tables, and the record pointer.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "rt/registry.h"
#include "rt/regular_file.h"
#include "rt/table.h"
#include "rt/table_area.h"

namespace rt {

namespace area {

namespace {

constexpr int kOsSharingViolation = 32;  // the code the error handler knows a locked table by
constexpr int kGenDupAlias = 46;

struct Areas {
    std::array<Area, kMaxAreas> areas;
    int selected = 1;
};

Areas g_areas;  // used only after start-up, never from other static initialisers

inline Areas& st() { return g_areas; }

}  // namespace

Area& at(int n) { return st().areas[static_cast<size_t>(n - 1)]; }
Area& current() { return at(st().selected); }
int selected() { return st().selected; }

void setSelected(int n) { st().selected = n; }

bool raiseTableError(int genCode, int subCode, const char* description, const std::string& file,
                     int osCode, const char* operation, bool canRetry) {
    ErrorSpec e;
    e.genCode = genCode;
    e.subSystem = "DBFNTX";
    e.subCode = subCode;
    e.description = description;
    e.filename = file;
    e.osCode = osCode;
    e.operation = operation;
    e.canRetry = canRetry;
    e.canDefault = true;
    return raise(e).kind == Outcome::Retry;
}

Area* inUse(const char* operation) {
    Area& a = current();
    if (a.used()) return &a;
    ErrorSpec e;
    e.genCode = EG_NOTABLE;
    e.subSystem = "DBCMD";
    e.subCode = 2001;
    e.description = "Workarea not in use";
    e.operation = operation;
    e.canDefault = true;
    raise(e);
    return nullptr;
}

// Changes are handed over at most once: `dirty` is cleared before the write, so after a failed
// write a later flush does not send them again. The error is raised, but the handler's answer is
// not acted on.
bool flush(Area& a) {
    if (!a.dirty) return true;
    a.dirty = false;
    if (a.file->write(a.recNo, a.rec)) return true;
    raiseTableError(EG_WRITE, 1011, "Write error", a.path, errno, "FLUSH");
    return false;
}

// Flushes first so that pending changes reach their own record before `rec` is overwritten. `bof`
// is always cleared, and callers set it again where needed. A number out of range, or a failed
// read, leaves the area at the end: with 10 records, load(a, 0) gives recNo 11, eof true and a
// blank `rec` of the record length.
void load(Area& a, long n) {
    flush(a);
    long count = a.file->recordCount();
    a.bof = false;
    if (n >= 1 && n <= count && a.file->read(n, a.rec)) {
        a.recNo = n;
        a.eof = false;
        return;
    }
    a.recNo = count + 1;
    a.eof = true;
    a.rec.assign(static_cast<size_t>(a.file->recordLength()), ' ');
}

// A dot counts as an extension only after the last slash. For example, "data/cust" gives
// "data/cust.dbf", "cust.old" with `replace` gives "cust.dbf", and without `replace` it stays
// "cust.old".
std::string withExtension(const std::string& file, const char* ext, bool replace) {
    size_t slash = file.find_last_of('/');
    size_t dot = file.find_last_of('.');
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExt) return file + ext;
    return replace ? file.substr(0, dot) + ext : file;
}

// A stale index is rebuilt before it is dropped, so the NTX file matches the records changed while
// the table was open. Closing `lockFd` last releases the table lock only after the final writes.
void close(Area& a) {
    if (!a.used()) return;
    flush(a);
    if (a.index && a.index->stale) {
        // The area's number is its place in the array plus one, because buildIndex selects the
        // area by number while the key block runs.
        int self = static_cast<int>(&a - &st().areas[0]) + 1;
        buildIndex(a, self);
    }
    a.index.reset();
    a.indexActive = false;
    a.file.reset();
    if (a.lockFd >= 0) ::close(a.lockFd);  // releases the lock
    a.lockFd = -1;
    a.alias.clear();
    a.path.clear();
    a.rec.clear();
    a.recNo = 1;
    a.eof = a.bof = true;
}

}  // namespace area

using area::Area;

namespace {

// Drops the directory and the last extension: "data/cust.dbf" gives "cust", which dbUseArea
// upper-cases into the default alias "CUST".
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = b.find_last_of('.');
    return dot == std::string::npos ? b : b.substr(0, dot);
}

// The lowest unused area number, or 0 when every area holds a table.
int firstFree() {
    for (int i = 1; i <= kMaxAreas; ++i)
        if (!area::at(i).used()) return i;
    return 0;
}

// Position of the current record in the controlling order (1-based; count + 1 at the end).
// Positions under the controlling order run over its entries: a unique index leaves records
// with a repeated key out of the order.
long logicalCount(Area& a) {
    // With the index in control, the count is the order's length. Under a unique key this can be
    // less than the table's record count.
    return a.indexActive ? static_cast<long>(a.index->order.size()) : a.file->recordCount();
}

// A record that has no entry in `posOf` gives position 0. This happens when a unique key left it
// out, or when its number is beyond `posOf`. A skip of 1 from there lands on position 1.
long logicalPos(Area& a) {
    long count = a.file->recordCount();
    if (a.eof || a.recNo < 1 || a.recNo > count) return logicalCount(a) + 1;
    if (!a.indexActive) return a.recNo;
    size_t r = static_cast<size_t>(a.recNo);
    return r < a.index->posOf.size() ? a.index->posOf[r] : 0;
}

// `pos` runs from 1 to logicalCount. Without the index, a position is the record number itself.
long recordAt(Area& a, long pos) { return a.indexActive ? a.index->order[pos - 1] : pos; }

// Rebuilds only an index that controls the order and is stale. The callers all work on the
// selected area.
void freshOrder(Area& a) {
    if (a.indexActive && a.index->stale) area::buildIndex(a, area::selected());
}

}  // namespace

bool dbCreate(const std::string& file, const std::vector<FieldDef>& fields) {
    std::string path = area::withExtension(file, ".dbf", true);
    std::vector<FieldDef> checked;
    std::string why;
    if (!dbf::checkFields(fields, checked, why)) {
        // The same structure cannot do better a second time: no retry is offered.
        area::raiseTableError(EG_CREATE, 1004, "Create error", path, 0, "DBCREATE", false);
        return false;
    }
    for (;;) {
        int osCode = 0;
        // A table that someone holds open (any lock) is not replaced, nor is what is no file.
        int fd = openRegularFile(path, O_RDONLY);
        if (fd >= 0) {
            // Any flock failure here is reported as a sharing violation, whatever errno says.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) osCode = area::kOsSharingViolation;
            ::close(fd);
        } else if (errno != ENOENT) {
            osCode = errno;
        }
        if (osCode == 0) {
            dbf::Failure f;
            if (dbf::File::create(path, checked, f)) return true;  // closed again at once
            osCode = f.osCode;
        }
        // The loop runs again only while the error handler chooses Retry.
        if (!area::raiseTableError(EG_CREATE, 1004, "Create error", path, osCode, "DBCREATE"))
            return false;
    }
}

// Each array row is read as {name, type, width, decimals}, and non-array rows are skipped. The
// type is the upper-cased first letter, so {"name", "c", 20} gives type 'C' and width 20. A row
// with a missing or empty type gets '?' and is left for checkFields to judge.
bool dbCreate(const std::string& file, const Value& structure) {
    std::vector<FieldDef> fields;
    if (structure.isArray()) {
        for (const Value& row : structure.array()->items) {
            if (!row.isArray()) continue;
            const auto& r = row.array()->items;
            FieldDef f;
            if (r.size() > 0) f.name = r[0].text();
            if (r.size() > 1 && !r[1].text().empty()) f.type = upper(r[1].text())[0];
            if (r.size() > 2) f.width = static_cast<int>(r[2].integer());
            if (r.size() > 3) f.decimals = static_cast<int>(r[3].integer());
            if (r.size() <= 1 || r[1].text().empty()) f.type = '?';
            fields.push_back(f);
        }
    }
    return dbCreate(file, fields);
}

bool dbUseArea(bool newArea, const std::string& file, std::string_view alias, bool shared,
               bool readOnly) {
    setNetErr(false);
    std::string path = area::withExtension(file, ".dbf", true);
    std::string name = upper(alias.empty() ? baseName(path) : alias);
    // With `newArea`, the lowest free area becomes selected before anything can fail. Otherwise
    // the current area is closed first, so that its own alias is not then counted as a duplicate.
    if (newArea) {
        int n = firstFree();
        if (n == 0) {
            area::raiseTableError(EG_OPEN, 1001, "Open error", path, 0, "DBUSEAREA");
            return false;
        }
        area::setSelected(n);
    } else {
        area::close(area::current());
    }
    // The selected area is unused at this point, so any match belongs to another area.
    int other = areaOf(name);
    if (other != 0) {
        ErrorSpec e;
        e.genCode = area::kGenDupAlias;
        e.subCode = 1011;
        e.description = "Alias already in use";
        e.operation = name;
        e.canDefault = true;
        raise(e);
        return false;
    }
    for (;;) {
        int osCode = 0;
        // The descriptor opened here stays open as `lockFd` and holds the flock for as long as the
        // area is in use. dbf::File::open opens the table on its own. EWOULDBLOCK means another
        // holder has the lock, and is reported as a sharing violation.
        int fd = openRegularFile(path, readOnly ? O_RDONLY : O_RDWR);
        if (fd < 0) {
            osCode = errno;
        } else if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            osCode = (errno == EWOULDBLOCK) ? area::kOsSharingViolation : errno;
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            dbf::Failure f;
            auto table = dbf::File::open(path, readOnly, f);
            if (table) {
                Area& a = area::current();
                a.file = std::move(table);
                a.lockFd = fd;
                a.shared = shared;
                a.path = path;
                a.alias = name;
                // No index exists yet, so this lands on record 1, or on the end for an empty
                // table.
                dbGoTop();
                return true;
            }
            ::close(fd);
            osCode = f.osCode;
        }
        if (!area::raiseTableError(EG_OPEN, 1001, "Open error", path, osCode, "DBUSEAREA"))
            return false;
    }
}

bool dbSelectArea(int n) {
    // 0 asks for the lowest free area. When none is free, firstFree's 0 fails the range check and
    // nothing changes.
    if (n == 0) n = firstFree();
    if (n < 1 || n > kMaxAreas) return false;
    area::setSelected(n);
    return true;
}

bool dbSelectArea(std::string_view alias) {
    int n = areaOf(alias);
    if (n == 0) {
        ErrorSpec e;
        e.genCode = EG_NOALIAS;
        e.subCode = 1002;
        e.description = "Alias does not exist";
        e.operation = std::string(alias);
        e.canDefault = true;
        raise(e);
        return false;
    }
    area::setSelected(n);
    return true;
}

int selectedArea() { return area::selected(); }

// Aliases are stored upper-cased, so the lookup upper-cases too. An empty alias means the selected
// area.
int areaOf(std::string_view alias) {
    if (alias.empty()) return area::selected();
    std::string name = upper(alias);
    for (int i = 1; i <= kMaxAreas; ++i)
        if (area::at(i).used() && area::at(i).alias == name) return i;
    return 0;
}

// Gives an empty text for a number out of range, and for an unused area, since close clears the
// alias.
std::string aliasOf(int n) {
    if (n == 0) n = area::selected();
    if (n < 1 || n > kMaxAreas) return {};
    return area::at(n).alias;
}

bool areaUsed(int n) {
    if (n == 0) n = area::selected();
    return n >= 1 && n <= kMaxAreas && area::at(n).used();
}

void dbCloseArea() { area::close(area::current()); }

void dbCloseAll() {
    for (int i = 1; i <= kMaxAreas; ++i) area::close(area::at(i));
    // After all are closed, area 1 is selected again, as at start-up.
    area::setSelected(1);
}

bool dbAppend() {
    setNetErr(false);
    Area* a = area::inUse("DBAPPEND");
    if (!a) return false;
    if (a->file->readOnly()) {
        area::raiseTableError(EG_WRITE, 1006, "Write error: table is read-only", a->path, 0,
                              "DBAPPEND");
        return false;
    }
    // A table open shared needs the file to itself while the record is added.
    if (a->shared && ::flock(a->lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::flock(a->lockFd, LOCK_SH | LOCK_NB);  // the conversion may have dropped the lock
        ErrorSpec e;
        e.genCode = EG_APPENDLOCK;
        e.subSystem = "DBFNTX";
        e.subCode = 1024;
        e.description = "Append lock failed";
        e.filename = a->path;
        e.operation = "DBAPPEND";
        e.canDefault = true;
        raise(e);
        return false;
    }
    // Pending changes go to the old record before `n` is taken. Record count + 1 makes write
    // append.
    area::flush(*a);
    long n = a->file->recordCount() + 1;
    std::string blank(static_cast<size_t>(a->file->recordLength()), ' ');
    bool ok = a->file->write(n, blank);  // the new record, current from here on
    // The shared lock is taken again before the write result is checked, so a failed append also
    // ends up shared.
    if (a->shared) ::flock(a->lockFd, LOCK_SH | LOCK_NB);
    if (!ok) {
        area::raiseTableError(EG_WRITE, 1011, "Write error", a->path, errno, "DBAPPEND");
        return false;
    }
    // The new record has no place in the order yet, so the next freshOrder rebuilds it.
    if (a->index) a->index->stale = true;
    a->rec = std::move(blank);
    a->recNo = n;
    a->eof = a->bof = false;
    return true;
}

void dbGoTop() {
    Area* a = area::inUse("DBGOTOP");
    if (!a) return;
    freshOrder(*a);
    long count = logicalCount(*a);
    // An empty order loads the end position. The begin flag is set after load, because load clears
    // it.
    area::load(*a, count > 0 ? recordAt(*a, 1) : a->file->recordCount() + 1);
    if (count == 0) a->bof = true;
}

void dbGoBottom() {
    Area* a = area::inUse("DBGOBOTTOM");
    if (!a) return;
    freshOrder(*a);
    long count = logicalCount(*a);
    area::load(*a, count > 0 ? recordAt(*a, count) : a->file->recordCount() + 1);
    if (count == 0) a->bof = true;
}

// Moves by physical record number and ignores the index. The begin flag is set only for an empty
// table.
void dbGoTo(long n) {
    Area* a = area::inUse("DBGOTO");
    if (!a) return;
    area::load(*a, n);
    if (a->file->recordCount() == 0) a->bof = true;
}

// Works in logical positions. With order [3,1,2] on record 1 (position 2), skip 1 reaches position
// 3, which is record 2. Skip -5 stays on record 3 with bof set. Any target past the count goes to
// the end. From the end, whose position is count + 1, skip -1 reaches the last entry.
void dbSkip(long n) {
    Area* a = area::inUse("DBSKIP");
    if (!a) return;
    freshOrder(*a);
    long count = logicalCount(*a);
    long target = logicalPos(*a) + n;
    if (count == 0) {
        area::load(*a, a->file->recordCount() + 1);
        a->bof = true;
        return;
    }
    if (target < 1) {  // before the first record: stays on it with the begin flag
        area::load(*a, recordAt(*a, 1));
        a->bof = true;
    } else if (target > count) {
        area::load(*a, a->file->recordCount() + 1);
    } else {
        area::load(*a, recordAt(*a, target));
    }
}

// With no table in the area, these report eof and bof as true and the record number and count as
// 0, without raising an error.
bool dbEof() {
    Area& a = area::current();
    return a.used() ? a.eof : true;
}

bool dbBof() {
    Area& a = area::current();
    return a.used() ? a.bof : true;
}

long dbRecNo() {
    Area& a = area::current();
    return a.used() ? a.recNo : 0;
}

long dbRecCount() {
    Area& a = area::current();
    return a.used() ? a.file->recordCount() : 0;
}

}  // namespace rt
