// Fuzzes the query-result block decoders (cursor and table), the field conversion, the cursor
// moves over whatever was decoded, and the text-file reader. Files go to the private folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"

#include "rt/date.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table.h"
#include "results/decoders.h"
#include "results/tcursor.h"
#include "results/text_helpers.h"

namespace {

void setUp() {
    rt::registerSurface();
    rt::setEpoch(2000);
    // Every run-time error takes its default (or substitutes no value) instead of ending.
    rt::setErrorBlock(rt::newBlock([](rt::Args&) { return rt::Value(false); }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    std::string input(reinterpret_cast<const char*>(data), size);

    rt::Value c = results::str2Cursor(input);
    if (c.isObject()) {
        const rt::ObjectRef& o = c.object();
        results::skip(o, 1);
        results::skip(o, -3);
        results::getRow(o, std::nullopt, true);
        rt::send(o, "GoBottom");
        results::locate(o, rt::newBlock([](rt::Args&) { return rt::Value(false); }));
        results::deleteRow(o);
        results::deleteFor(o, rt::newBlock([o](rt::Args&) { return rt::Value(results::recNo(o) % 2 == 0); }));
    }

    if (size > 0) {
        std::string type = input.substr(0, 1 + data[0] % 3);
        results::str2XValue(input.substr(type.size()), type);
    }

    // The table decoder only on short inputs: each call writes files.
    if (size < 2048) {
        results::str2DbfAt(input, fuzz::at("fuzz"), "fuzz", size % 2 == 0);
        rt::dbCloseAll();
    }

    const std::string text = fuzz::at("input.txt");
    fuzz::writeFile(text, input);
    results::txt2Array(text);
    return 0;
}
