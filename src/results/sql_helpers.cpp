/*
 * Builds SQL text fragments from run-time values and offers them to modules as VALUE2SQL and
 * DATEASSQL. Each registered function checks its argument and then hands over to the plain
 * function. value2Sql walks an array and writes one literal per supported value, with dates going
 * through dateLiteral. dateAsSql only moves characters around.
 */
#include "results/sql_helpers.h"

#include <cstdio>

#include "results/args.h"
#include "rt/date.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace results {

namespace {

std::string dateLiteral(rt::Date d) {
    // The empty date becomes the unquoted keyword NULL rather than a quoted literal.
    if (d.empty()) return "NULL";
    int y = 0, m = 0, day = 0;
    rt::dateParts(d, y, m, day);
    char buf[32];
    // The parts are zero-padded to fixed widths, so month 3 is written as 03 inside the quotes.
    std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", y, m, day);
    return buf;
}

}  // namespace

std::string value2Sql(const rt::Array& values) {
    std::string list;
    for (const rt::Value& v : values.items) {
        if (v.isNumber())
            list += rt::str(v);
        else if (v.isText())
            list += rt::sqlQuote(v.text());
        else if (v.isLogical())
            list += rt::str(v.logical() ? 1.0 : 0.0);
        else if (v.isDate())
            list += dateLiteral(v.date());
        else
            continue;
        // Only values that were written reach this line, because skipped types continue before it;
        // so no stray separator appears for them.
        list += ", ";
    }
    if (list.empty()) return " ( )";
    // A non-empty list always ends with the two characters ", ", so dropping them leaves exactly
    // the values.
    list.resize(list.size() - 2);
    return " (" + list + " )";
}

std::string dateAsSql(std::string_view date) {
    auto sub = [&](size_t pos, size_t len) {
        return pos < date.size() ? date.substr(pos, len) : std::string_view();
    };
    // The year is taken from the last four characters. Day and month come from positions 0–1 and
    // 3–4, and sub gives an empty piece when its start lies beyond the end.
    std::string_view year = date.size() > 4 ? date.substr(date.size() - 4) : date;
    return std::string(year) + "-" + std::string(sub(3, 2)) + "-" + std::string(sub(0, 2));
}

namespace {

using rt::Args;
using rt::Value;

void registerSqlHelpers() {
    rt::defineFunction("VALUE2SQL", [](Args& a) -> Value {
        if (!arg(a, 0).isArray()) return argFailure("VALUE2SQL", a);
        return Value(value2Sql(*a[0].array()));
    });
    rt::defineFunction("DATEASSQL", [](Args& a) -> Value {
        if (!isTextArg(a, 0)) return argFailure("DATEASSQL", a);
        return Value(dateAsSql(a[0].text()));
    });
}

const rt::SurfaceRegistrar registrar(registerSqlHelpers);

}  // namespace

}  // namespace results
