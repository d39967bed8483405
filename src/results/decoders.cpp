// The result-block decoders: STR2CURSOR, STR3CURSOR, STR2DBF and STR2XVALUE.
#include "results/decoders.h"

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "results/args.h"
#include "results/result_block.h"
#include "results/tcursor.h"
#include "results/utilities.h"

namespace results {

namespace {

// Each decoder puts this format in force, so the FieldReader it builds takes the three date
// numbers as year, month and day.
constexpr const char* kDecodeFormat = "yyyy-mm-dd";

// Each column becomes an array of name, type, width and decimals; withCopy appends the name again
// as a fifth element.
rt::ArrayRef columnList(const BlockLayout& b, bool withCopy) {
    rt::ArrayRef list = rt::newArray();
    list->items.reserve(b.columns.size());
    for (const Column& c : b.columns) {
        std::vector<rt::Value> e{rt::Value(c.name), rt::Value(c.type), rt::Value(c.width),
                                 rt::Value(c.decimals)};
        if (withCopy) e.emplace_back(c.name);
        list->add(rt::newArray(std::move(e)));
    }
    return list;
}

// Calls `field(row, column, text)` for every field the row area reaches, row by row, and
// `row(index)` before each row. The rows are pieces of R bytes, the last one possibly
// shorter; with R of 0 (or less) the area cannot be cut and gives no rows.
template <class RowFn, class FieldFn>
void walkRows(const BlockLayout& b, RowFn row, FieldFn field) {
    // A row width of 0 would never advance `at`, so nothing is cut.
    if (b.rowWidth <= 0) return;
    size_t r = static_cast<size_t>(b.rowWidth);
    // Example: R = 7 and 16 row bytes give rows at 0, 7 and 14, and the last row is 2 bytes long.
    for (size_t at = 0, index = 0; at < b.rows.size(); at += r, ++index) {
        std::string_view piece = b.rows.substr(at, r);
        row(index);
        size_t pos = 0;
        // A short last row stops at its end, so its trailing columns get no field call, and the
        // field that straddles the end is shorter than its width.
        for (size_t col = 0; col < b.columns.size() && pos < piece.size(); ++col) {
            size_t w = static_cast<size_t>(b.columns[col].width);
            // A zero-width column gets an empty text and does not move pos.
            field(col, piece.substr(pos, w));
            pos += w;
        }
    }
}

}  // namespace

rt::Value str2Cursor(std::string_view reply) {
    // The scope restores the previous format on every return, the early error returns included.
    rt::DateFormatScope scope(kDecodeFormat);
    rt::ObjectRef cursor = newCursor();
    // substr(0, 5) of a shorter reply is the whole reply, so only a full "ERROR" prefix matches.
    if (reply.substr(0, 5) == "ERROR") {
        cursorNew(cursor, rt::Value(rt::newArray()));
        configure(cursor);
        return cursor;
    }
    BlockLayout b = parseBlock(reply);
    // This check comes first, so a block that is both cut and oversized raises the cut-block
    // error.
    if (b.namesMissing) {
        raiseCutBlock("STR2CURSOR");
        return {};
    }
    // Checked before any row is allocated, so an oversized block never reaches walkRows.
    if (b.oversized()) {
        raiseOversizedBlock("STR2CURSOR");
        return {};
    }
    cursorNew(cursor, rt::Value(columnList(b, true)));

    rt::ArrayRef data = cursorData(cursor);
    data->items.reserve(b.rowCount());
    // A negative field count gives rows of 0 values, in which every field is dropped by the size
    // check below.
    size_t n = b.fieldCount > 0 ? static_cast<size_t>(b.fieldCount) : 0;
    FieldReader read;
    std::vector<FieldReader::Kind> kinds;
    for (const Column& c : b.columns) kinds.push_back(FieldReader::kindOf(c.type));
    // Set by the row callback, which walkRows always calls before the field calls of that row; the
    // array itself is owned by data.
    rt::Array* current = nullptr;
    walkRows(
        b,
        [&](size_t) {
            // Each row starts with N empty values, so columns a short last row never reaches stay
            // empty.
            auto r = std::make_shared<rt::Array>(std::vector<rt::Value>(n));
            current = r.get();
            data->items.emplace_back(std::move(r));
        },
        [&](size_t col, std::string_view text) {
            if (col < current->items.size()) current->items[col] = read.read(text, kinds[col]);
        });
    configure(cursor);
    return cursor;
}

void str2Dbf(std::string_view reply, const std::string& name, bool withIndex) {
    // The separator depends on isLinux, giving "temp/NAME" or "temp\NAME", and the name also
    // becomes the alias.
    str2DbfAt(reply, std::string("temp") + (isLinux() ? "/" : "\\") + name, name, withIndex);
}

void str2DbfAt(std::string_view reply, const std::string& path, const std::string& name,
               bool withIndex) {
    rt::DateFormatScope scope(kDecodeFormat);
    BlockLayout b = parseBlock(reply);
    if (b.namesMissing) {
        raiseCutBlock("STR2DBF");
        return;
    }
    if (b.oversized()) {
        raiseOversizedBlock("STR2DBF");
        return;
    }
    std::vector<rt::FieldDef> fields;
    std::vector<std::string> fieldNames;
    for (const Column& c : b.columns) {
        // A ten-byte name such as "CODIGO    " becomes the field name "CODIGO".
        std::string trimmed = c.name;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        // A column without a descriptor has an empty type and is passed the type letter '?'.
        fields.push_back({trimmed, c.type.empty() ? '?' : c.type[0], c.width, c.decimals});
    }
    // A failed create or open ends the decoding here; the runtime reports the failure.
    if (!rt::dbCreate(path, fields)) return;
    if (!rt::dbUseArea(true, path, name, false, false)) return;
    // dbUseArea leaves the new table selected, so this is its area, later used for the index key's
    // alias.
    int area = rt::selectedArea();

    // Field positions of the columns, for the assignments (0: the table has no such field).
    std::vector<int> pos;
    // Looked up by the trimmed names in the newly opened area.
    for (const rt::FieldDef& f : fields) pos.push_back(rt::fieldPos(f.name));
    FieldReader read;
    std::vector<FieldReader::Kind> kinds;
    for (const Column& c : b.columns) kinds.push_back(FieldReader::kindOf(c.type));
    // When an append fails, every field of that row is skipped.
    bool ok = true;
    walkRows(
        b, [&](size_t) { ok = rt::dbAppend(); },
        [&](size_t col, std::string_view text) {
            if (!ok || pos[col] <= 0) return;
            // A text, and a number already in the field's form, go in as they stand.
            if ((kinds[col] == FieldReader::Kind::Number || kinds[col] == FieldReader::Kind::Text) &&
                rt::fieldPutText(pos[col], text))
                return;
            // Dates and logicals go through FieldReader first, and so do numbers and texts whose
            // direct put failed.
            rt::fieldPut(pos[col], read.read(text, kinds[col]));
        });

    if (withIndex) {
        // Read once here; the key block compares against this copy on every evaluation.
        std::string aliasName = rt::aliasOf(area);
        // (cDbfFile)->CODIGO: the field of the area named by the table name.
        rt::Value key = rt::newBlock([aliasName](rt::Args&) -> rt::Value {
            // When that alias is already selected the field is read directly; otherwise the block
            // switches area, reads, and switches back so the caller's selection is unchanged.
            if (rt::aliasOf() == aliasName) return rt::fieldGet(std::string_view("CODIGO"));
            int was = rt::selectedArea();
            rt::dbSelectArea(std::string_view(aliasName));
            rt::Value v = rt::fieldGet(std::string_view("CODIGO"));
            rt::dbSelectArea(was);
            return v;
        });
        // Order 1 gets focus only when creating the index succeeded.
        if (rt::dbCreateIndex(path, "(cDbfFile)->CODIGO", key, false)) rt::ordSetFocus(1);
    }
}

rt::Value str2XValue(std::string_view text, std::string_view type) { return fieldValue(text, type); }

namespace {

void registerDecoders() {
    rt::defineFunction("STR2CURSOR", [](rt::Args& a) -> rt::Value {
        if (!isTextArg(a, 0)) return argFailure("STR2CURSOR", a);
        return str2Cursor(a[0].text());
    });
    // The same decoder under a second name.
    rt::defineFunction("STR3CURSOR", [](rt::Args& a) -> rt::Value {
        if (!isTextArg(a, 0)) return argFailure("STR3CURSOR", a);
        return str2Cursor(a[0].text());
    });
    rt::defineFunction("STR2DBF", [](rt::Args& a) -> rt::Value {
        if (!isTextArg(a, 0) || !isTextArg(a, 1) || !optLogical(a, 2)) return argFailure("STR2DBF", a);
        // A third argument that is absent or has no value builds the index.
        str2Dbf(a[0].text(), std::string(a[1].text()), arg(a, 2).isNil() || arg(a, 2).logical());
        return {};
    });
    rt::defineFunction("STR2XVALUE", [](rt::Args& a) -> rt::Value {
        if (!isTextArg(a, 0) || !isTextArg(a, 1)) return argFailure("STR2XVALUE", a);
        return str2XValue(a[0].text(), a[1].text());
    });
}

rt::SurfaceRegistrar registrar(registerDecoders);

}  // namespace

}  // namespace results
