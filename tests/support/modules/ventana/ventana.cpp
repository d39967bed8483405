// A small sales window written from the module writer's reference alone: an entry, a list of
// games, a button that prints a ticket with the entry's text, and one call of each runtime
// group (JSON, mail, HTTP) whose results it shows in labels and leaves in the public hash
// VENTANA_RESULTS. The SMTP server's port and the HTTP base URL come from the public variables
// VENTANA_SMTP_PORT and VENTANA_URL. "Salir" closes the window; run as the main module
// (VENTANA_MAIN true), leaving ends the program through SALIDA.
#include <memory>
#include <string>

#include "rt/module_api.h"

namespace {

using rt::Value;

Value make(const char* cls, rt::Args own, rt::Args tail = {}) {
    return rt::newWithTail(cls, std::move(own), std::move(tail));
}

// JSON: a small hash encoded (its text left in VENTANA_JSON) and decoded back; the decoded
// value comes by reference.
std::string jsonRoundTrip() {
    rt::HashRef h = rt::newHash();
    h->set("monto", Value(50));
    h->set("juego", Value("Loto"));
    Value text = rt::call("HB_JSONENCODE", {Value(h)});
    if (!text.isText()) return "JSON: no text";
    rt::declarePublic("VENTANA_JSON", text);
    rt::Args args{text, Value()};
    Value used = rt::call("HB_JSONDECODE", args);
    const Value& back = args[1];
    if (!back.isHash() || !back.hash()->has("juego")) return "JSON: no hash";
    return "JSON " + std::string(back.hash()->at("juego").text()) + " " +
           std::to_string(back.hash()->at("monto").integer()) + " " + std::to_string(used.integer()) +
           "/" + std::to_string(text.text().size());
}

std::string sendMail() {
    Value port = rt::publicVar("VENTANA_SMTP_PORT");
    // Positional: server, port, from, to, cc, bcc, body, subject, files, user, password,
    // pop server, priority, read receipt, trace, pop auth, no auth, time-out.
    Value sent = rt::call("HB_SENDMAIL",
                          {"127.0.0.1", port, "taquilla@example.com", "central@example.com", Value(), Value(),
                           "Cierre de caja", "Ventana", Value(), Value(), Value(), Value(), Value(), Value(),
                           Value(), Value(), Value(true), Value(5000)});
    return sent.logical() ? "Mail sent" : "Mail failed";
}

std::string httpGet() {
    Value http = rt::send(rt::call("TIPCLIENTHTTP"), "New", {rt::publicVar("VENTANA_URL")});
    if (!rt::send(http, "Get", {"/hello"}).logical())
        return "HTTP failed: " + std::string(rt::send(http, "LastErrorMessage").text());
    std::string out = "HTTP " + std::to_string(rt::send(http, "nReplyCode").integer()) + " " +
                      std::string(rt::send(http, "ReadAll").text());
    rt::send(http, "Close");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

Value start(rt::Args&) {
    Value win = rt::send(rt::call("GWINDOW"), "New", {"Ventana", 420, 360});
    Value box = make("GBOXVH", {true, false, 4}, {win});

    make("GLABEL", {"Jugada:"}, {box, false, false});
    auto bet = std::make_shared<Value>("");
    Value entry = rt::send(rt::call("GENTRY"), "New",
                           {rt::newBlock([bet](rt::Args& a) {
                                if (!a.empty() && !a[0].isNil()) *bet = a[0];
                                return *bet;
                            }),
                            Value(), Value(), Value(), Value(), box, false, false, Value(), Value(), Value(),
                            Value(), Value(), Value(), Value(), false});

    Value store = rt::send(rt::call("GLISTSTORE"), "New", {rt::newArray({"C", "N"})});
    const std::pair<const char*, int> games[] = {{"Loto", 50}, {"Quiniela", 20}, {"Triple", 10}};
    for (const auto& g : games) rt::send(store, "Append", {rt::newArray({g.first, g.second})});
    Value view = make("GTREEVIEW", {store}, {box, true, true});
    rt::send(rt::call("GTREEVIEWCOLUMN"), "New", {"Juego", 0, "text", view});
    rt::send(rt::call("GTREEVIEWCOLUMN"), "New", {"Monto", 1, "text", view});

    rt::HashRef results = rt::newHash();
    rt::declarePublic("VENTANA_RESULTS", Value(results));
    const std::pair<const char*, std::string> checks[] = {
        {"json", jsonRoundTrip()}, {"mail", sendMail()}, {"http", httpGet()}};
    for (const auto& c : checks) {
        results->set(c.first, Value(c.second));
        make("GLABEL", {Value(c.second)}, {box, false, false});
    }

    make("GBUTTON",
         {"Imprimir", rt::newBlock([entry](rt::Args&) {
              std::string text(rt::send(entry, "GetText").text());
              return rt::call("PRINTTEXT", {Value("VENTANA\r\nJugada: " + text + "\r\n")});
          })},
         {box, false, false});
    make("GBUTTON", {"Salir", rt::newBlock([win](rt::Args&) { return rt::send(win, "End"); })},
         {box, false, false});

    rt::send(win, "Run");
    if (rt::hasPublic("VENTANA_MAIN") && rt::publicVar("VENTANA_MAIN").logical()) rt::call("SALIDA", {Value()});
    return Value();
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS({"VENTANA", TARVELINO_START, &start})
