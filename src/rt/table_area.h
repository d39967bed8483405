// The work areas' own state, shared by the files of the table layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rt/error.h"
#include "rt/table_dbf.h"

namespace rt::area {

struct Index {
    std::string path;
    std::string keyText;
    Value key;  // the key block
    bool unique = false;
    std::vector<long> order;  // record numbers in key order
    std::vector<long> posOf;  // record number -> position in `order` (index 0 unused)
    bool stale = false;       // records changed since the order was built
};

struct Area {
    std::unique_ptr<dbf::File> file;
    int lockFd = -1;  // holds the table's lock: exclusive, or shared when `shared`
    bool shared = false;
    std::string path;
    std::string alias;
    long recNo = 1;
    bool eof = true;
    bool bof = true;
    std::string rec;    // the current record's bytes; blanks at the end of file
    bool dirty = false; // `rec` holds changes not yet handed to the file
    std::unique_ptr<Index> index;
    bool indexActive = false;
    int walks = 0;  // index builds walking the table now (their key blocks may run any code)

    bool used() const { return file != nullptr; }
};

Area& at(int n);  // 1..kMaxAreas
Area& current();  // the selected area
int selected();
// The selected area when it holds a table; otherwise raises "Workarea not in use" and gives
// nullptr.
Area* inUse(const char* operation);

// Hands the current record's changes to the file (raising a write error on failure).
bool flush(Area& a);
// Loads record n (or the end-of-file blank record when n is out of range) into the area,
// after flushing the current one.
void load(Area& a, long n);
void close(Area& a);
// The file name with `ext` added when it has none (or put in place of its own with `replace`).
std::string withExtension(const std::string& file, const char* ext, bool replace);

// Raises a table error for `file` with default allowed, and retry unless `canRetry` is false;
// true when the caller should try again.
bool raiseTableError(int genCode, int subCode, const char* description, const std::string& file,
                     int osCode, const char* operation, bool canRetry = true);

// While an index build walks the area, its table and index must stay: an operation that would
// close or replace them (from inside the key block) raises a run-time error instead and gives
// true; the caller then does nothing.
bool walked(const Area& a, const char* operation);

// Index upkeep: builds (or rebuilds) the area's index from its key and writes the NTX file.
bool buildIndex(Area& a, int areaNo);

}  // namespace rt::area
