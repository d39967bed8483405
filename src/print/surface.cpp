// The printing functions that run-time modules call by name. Names of the rest of this
// subsystem are registered by the file that implements them, each with its own
// rt::SurfaceRegistrar (see rt/registry.h).
#include "print/driver_print.h"
#include "print/fallback_script.h"
#include "print/spooler.h"
#include "print/station_values.h"
#include "print/ticket_print.h"
#include "print/ticket_text.h"
#include "results/args.h"
#include "rt/registry.h"
#include "rt/text.h"

namespace print {

namespace {

using results::arg;
using results::argFailure;
using rt::Args;
using rt::Value;

void registerPrinting() {
    rt::defineFunction("PRINTTEXT", [](Args& a) -> Value {
        // oSocket:nPrnInf, which a module may set, sizes the ticket's feed.
        if (!arg(a, 0).isText() || socketNumber(net::SS_NPRNINF) > kMaxFeedLines)
            return argFailure("PRINTTEXT", a);
        printText(a[0].text());
        return {};
    });
    rt::defineFunction("WINPRINTRAW", [](Args& a) -> Value {
        const Value& printer = arg(a, 0);
        const Value& file = arg(a, 1);
        if (!file.isText() || rt::trim(file.text()).empty()) return Value(int(kRawBadParameters));
        std::string fileName(file.text());
        std::string doc = arg(a, 2).isText() ? std::string(arg(a, 2).text()) : fileName;
        std::string text = arg(a, 3).isText() ? std::string(arg(a, 3).text()) : std::string();
        std::optional<std::string> name;
        if (printer.isText()) name = std::string(printer.text());
        return Value(winPrintRaw(name, fileName, doc, text));
    });
    rt::defineFunction("DEFAULTPRINT", [](Args& a) -> Value {
        if (!arg(a, 0).isText()) return argFailure("DEFAULTPRINT", a);
        defaultPrint(std::string(a[0].text()));
        return {};
    });
    rt::defineFunction("PPRINTTEXT", [](Args& a) -> Value {
        if (!arg(a, 0).isText()) return argFailure("PPRINTTEXT", a);
        pPrintText(a[0].text());
        return {};
    });
    rt::defineFunction("ADJUSTTEXT", [](Args& a) -> Value {
        if (!arg(a, 0).isText() || !arg(a, 1).isNumber()) return argFailure("ADJUSTTEXT", a);
        return Value(adjustText(a[0].text(), long(a[1].integer())));
    });
    rt::defineFunction("GNOMEPRINTER", [](Args& a) -> Value {
        if (!arg(a, 3).isText()) return argFailure("GNOMEPRINTER", a);
        gnomePrinter(a[3].text());
        return {};
    });
    rt::defineFunction("PRNTEST", [](Args& a) -> Value {
        if (!arg(a, 0).isText() || !arg(a, 1).isText()) return argFailure("PRNTEST", a);
        prnTest(std::string(a[0].text()), a[1].text());
        return {};
    });
    // The runtime's printer functions, which the printer dialog's modules use as well.
    rt::defineFunction("GETPRINTERS", [](Args&) -> Value { return results::textArray(printerNames()); });
    rt::defineFunction("GETDEFAULTPRINTER", [](Args&) -> Value { return Value(defaultPrinter()); });
}

const rt::SurfaceRegistrar registrar(registerPrinting);

}  // namespace

}  // namespace print
