// HB_JSONENCODE and HB_JSONDECODE: the runtime's JSON for run-time modules.
#include "rt/error.h"
#include "rt/json.h"
#include "rt/registry.h"

namespace rt {

namespace {

void registerJson() {
    // HB_JSONENCODE(xValue, [lHuman]) -> cJSON. Arrays and hashes nested deeper than the
    // decoder takes are an argument error.
    defineFunction("HB_JSONENCODE", [](Args& a) -> Value {
        Value v = a.empty() ? Value() : a[0];
        bool human = a.size() > 1 && a[1].isLogical() && a[1].logical();
        bool ok = true;
        Value json = jsonEncodeValue(v, human, &ok);
        return ok ? json : argError(3012, "HB_JSONENCODE", a);
    });
    // HB_JSONDECODE(cJSON, @xValue) -> nLength: the value goes into the variable passed by
    // reference; the result is the number of bytes read, 0 when the text is no JSON value.
    defineFunction("HB_JSONDECODE", [](Args& a) -> Value {
        if (a.empty() || !a[0].isText()) return argError(3012, "HB_JSONDECODE", a);
        if (a.size() < 2) a.resize(2);
        // The text is read in place: decoding changes only the second argument.
        return jsonDecodePrefix(a[0].text(), a[1]);
    });
}

const SurfaceRegistrar registrar(registerJson);

}  // namespace

}  // namespace rt
