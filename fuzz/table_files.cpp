// Fuzzes the table layer on a DBF it did not write, and on the NTX beside it: the input is the
// DBF file's bytes, then (after "\n--\n") the NTX file's bytes. The table is opened shared and
// exclusive, every record and field is read, moved over and written back, a record is
// appended, and an index is built over the first field (replacing the NTX that was there).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietRuntime();
    if (size > 1 << 16) return 0;
    std::vector<std::string> in = fuzz::parts(data, size, 2);
    const std::string base = fuzz::at("t");
    fuzz::writeFile(base + ".dbf", in[0]);
    if (in.size() > 1) fuzz::writeFile(base + ".ntx", in[1]);

    for (bool shared : {true, false}) {
        if (!rt::dbUseArea(true, base, "T", shared, false)) continue;
        const int fields = rt::fieldCount();
        long seen = 0;
        for (rt::dbGoTop(); !rt::dbEof() && seen < 64; rt::dbSkip(), ++seen) {
            for (int f = 1; f <= fields; ++f) {
                rt::Value v = rt::fieldGet(f);
                if (!shared) rt::fieldPut(f, v);
            }
        }
        rt::dbGoBottom();
        rt::dbSkip(-1);
        rt::dbGoTo(rt::dbRecCount() / 2 + 1);
        rt::fieldName(1);
        if (!shared && fields > 0) {
            rt::dbAppend();
            const std::string name = rt::fieldName(1);
            rt::Value key = rt::newBlock([name](rt::Args&) { return rt::fieldGet(std::string_view(name)); });
            if (rt::dbCreateIndex(base, name, key, false)) {
                for (rt::dbGoTop(); !rt::dbEof() && seen < 128; rt::dbSkip(), ++seen) {
                }
            }
        }
        rt::dbCloseAll();
    }
    fuzz::clearDir();
    return 0;
}
