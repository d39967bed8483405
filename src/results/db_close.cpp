/*
 * Closes the table open under an alias by selecting each work area in turn, and registers DBCLOSE,
 * which takes a text alias and returns no value.
 */
#include "results/db_close.h"

#include "results/args.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "rt/text.h"

namespace results {

void dbClose(std::string_view alias) {
    const std::string wanted = rt::upperText(alias);
    for (int area = 1; area <= rt::kMaxAreas; ++area) {
        // The area is selected before its alias is compared, so the scan leaves the last area it
        // visited selected.
        rt::dbSelectArea(area);
        if (rt::upperText(rt::aliasOf(area)) == wanted) {
            rt::dbCloseArea();
            return;
        }
    }
}

namespace {

void registerDbClose() {
    rt::defineFunction("DBCLOSE", [](rt::Args& a) -> rt::Value {
        if (!isTextArg(a, 0)) return argFailure("DBCLOSE", a);
        dbClose(a[0].text());
        return {};
    });
}

const rt::SurfaceRegistrar registrar(registerDbClose);

}  // namespace

}  // namespace results
