// The demo main module: the station's front screen, built from the kit's classes by name only.
// A window maximised over the screen, laid out for a 1024x768 design and scaled by the factors
// it keeps in _aCargo[5] and [6]; a title band with the station, the agency and a clock; the
// server's menu as large touch buttons; a row of the station's own services (a sample ticket,
// a sample report, the printer dialog, the operator login, the station's information); a status
// line that says which menu option ran and a label that says when an operator logged in; and one
// exit that asks first. Its start function runs the window's loop and returns when the program
// is to end.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "rt/module_api.h"

namespace {

using rt::Value;

constexpr double kDesignWidth = 1024, kDesignHeight = 768;

Value make(const char* cls, rt::Args args = {}) { return rt::send(rt::call(cls), "New", std::move(args)); }

// A widget of the kit class `cls`: its own arguments (padded by the runtime to the class's own
// count), then the placement (parent, expand, fill, padding, ...).
Value place(const char* cls, rt::Args own, rt::Args placement) {
    return rt::newWithTail(cls, std::move(own), std::move(placement));
}

double screenNumber(const char* function, double fallback) {
    Value v = rt::call(function);
    return v.isNumber() && v.num() > 0 ? v.num() : fallback;
}

std::string socketText(const char* member) {
    if (!rt::hasPublic("oSocket")) return "";
    Value sock = rt::readPublic("oSocket");
    if (!sock.isObject()) return "";
    Value v = rt::send(sock, member);
    return v.isText() ? std::string(v.text()) : "";
}

std::string clockText() {
    Value t = rt::call("SVRTIME");
    if (t.isText()) return std::string(t.text());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

Value font(const char* face, double points, double scale) {
    return make("GFONT", {std::string(face) + " " + std::to_string(int(points * scale + 0.5))});
}

struct Screen {
    Value win, title, clock, menu;
    Value status;    // the line under the buttons: which menu option ran
    Value operator_;  // beside the exit: whether an operator has logged in
    double sx = 1, sy = 1;
    int px(double designWidth) const { return int(designWidth * sx + 0.5); }
    int py(double designHeight) const { return int(designHeight * sy + 0.5); }
};

void titleBand(Screen& s, const Value& outer) {
    Value band = place("GEVENTBOX", {}, {outer, false, true});
    rt::send(band, "SetBgColor", {"#1d3557"});
    Value row = place("GBOXVH", {false, false, s.px(24)}, {band});
    rt::send(row, "SetBorder", {s.py(12)});
    s.title = place("GLABEL", {"Tarvelino"}, {row, false, false});
    rt::send(s.title, "SetFont", {font("Sans bold", 28, s.sy)});
    rt::send(s.title, "SetFgColor", {"white"});
    Value station = place("GLABEL", {"Taquilla " + socketText("cID") + "  \xc2\xb7  Agencia " +
                                     socketText("cAgencia")},
                          {row, true, true});
    rt::send(station, "SetFont", {font("Sans", 16, s.sy)});
    rt::send(station, "SetFgColor", {"#f1faee"});
    s.clock = place("GLABEL", {clockText()}, {row, false, false, s.px(12), false, {}, {}, {}, true});
    rt::send(s.clock, "SetFont", {font("Monospace bold", 22, s.sy)});
    rt::send(s.clock, "SetFgColor", {"#ffd166"});
}

std::string trimmed(std::string_view t) {
    size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(t.substr(b, e - b + 1));
}

// The server's menu: one large button a row, disabled when the row says so. A press runs the
// row's action (the function the server names, which may do nothing visible) and then says on
// the status line that the option ran.
void menuButtons(Screen& s, const Value& box) {
    Value rows = rt::call("GETMAINOPTIONS");
    if (!rows.isArray()) return;
    for (const Value& row : rows.array()->items) {
        if (!row.isArray() || row.array()->size() < 4) continue;
        const auto& cells = row.array()->items;
        Value action = cells[3];
        Value caption = cells[1].isText() ? cells[1] : Value("");
        Value status = s.status;
        std::string done = "Opci\xc3\xb3n " + trimmed(caption.text()) + " ejecutada";
        Value button = place("GBUTTON", {caption,
                                         rt::newBlock([action, status, done](rt::Args&) {
                                             Value result = rt::eval(action);
                                             rt::send(status, "SetText", {Value(done)});
                                             return result;
                                         }),
                                         {}, font("Sans bold", 20, s.sy)},
                             {box, false, false, s.px(8)});
        rt::send(button, "SetSize", {s.px(200), s.py(140)});
        if (!cells[2].logical()) rt::send(button, "Disable");
    }
}

// Lines end in CR LF, as the ticket's do: the memo-line splitting that prints a report ends a
// line there only.
const char* const kSampleReport =
    "TARVELINO - Reporte de prueba\r\n"
    "\r\n"
    "Ventas del dia           150,00\r\n"
    "Premios pagados           50,00\r\n"
    "Anulados                   0,00\r\n"
    "--------------------------------\r\n"
    "Saldo                    100,00\r\n";

// GETUSER2 answers only whether a login was accepted (it ends the program on "Cancelar"), and
// leaves nothing that names the operator: the label says that a session began, and when.
Value logIn(const Value& label) {
    Value accepted = rt::call("GETUSER2");
    if (accepted.isLogical() && accepted.logical())
        rt::send(label, "SetText", {Value("Operador: sesi\xc3\xb3n iniciada " + clockText())});
    return accepted;
}

// The station's services, the host's own windows and printing, one touch button each.
void serviceButtons(Screen& s, const Value& box) {
    using Action = std::function<Value()>;
    Value operatorLabel = s.operator_;
    const std::pair<const char*, Action> services[] = {
        {"_Ticket",
         [] {
             return rt::call("PRINTTEXT",
                             {Value(std::string("TARVELINO\r\nTicket de prueba 0001\r\nTotal: 50,00\r\n"))});
         }},
        {"_Reporte",
         [] { return rt::call("GNOMEPRINTER", {Value(), Value(), Value(), Value(kSampleReport), Value()}); }},
        {"_Impresora", [] { return rt::call("CONF_PRINTER"); }},
        {"_Operador", [operatorLabel] { return logIn(operatorLabel); }},
        {"_Informaci\xc3\xb3n", [] { return rt::call("INFOTAQUILLA"); }},
    };
    for (const auto& service : services) {
        const Action action = service.second;
        Value button = place("GBUTTON", {service.first, rt::newBlock([action](rt::Args&) { return action(); }), {},
                                         font("Sans bold", 16, s.sy), true},
                             {box, false, false, s.px(6)});
        rt::send(button, "SetSize", {s.px(172), s.py(90)});
    }
}

// Asks before ending the program; MSGQUESTION gives the number of the button chosen.
Value askToLeave() {
    Value answer = rt::call("MSGQUESTION", {Value("\xc2\xbf" "Desea salir del sistema?"),
                                            Value(rt::newArray({Value("_Si"), Value("_No")}))});
    if (answer.isNumber() && answer.num() == 1) rt::call("SALIDA", {Value()});
    return {};
}

Value start(rt::Args&) {
    Screen s;
    s.sx = screenNumber("GDK_SCREEN_WIDTH", kDesignWidth) / kDesignWidth;
    s.sy = screenNumber("GDK_SCREEN_HEIGHT", kDesignHeight) / kDesignHeight;

    s.win = make("GWINDOW", {"Tarvelino", s.px(kDesignWidth), s.py(kDesignHeight)});
    rt::send(s.win, "__aCargo", {rt::newArray({Value(), Value(), Value(), Value(), s.sx, s.sy})});
    rt::send(s.win, "SetBgColor", {"#f1faee"});
    rt::send(s.win, "Maximize");
    rt::publicVar("OWIN") = s.win;
    rt::publicVar("oWnd") = s.win;

    Value outer = place("GBOXVH", {true, false, s.py(16)}, {s.win});
    titleBand(s, outer);
    // aHBox: the button rows, the greeting, and a spare box that other windows show in their
    // turn (the printer dialog hides the first and shows the third while it is open).
    Value rows = place("GBOXVH", {true, false, s.py(12)}, {outer, false, false});
    Value menuRow = place("GBOXVH", {false, false, 0}, {rows, false, false});
    Value menu = place("GBOXVH", {false, true, s.px(16)}, {menuRow, true, false, s.px(24)});
    Value serviceRow = place("GBOXVH", {false, false, 0}, {rows, false, false});
    Value services = place("GBOXVH", {false, true, s.px(12)}, {serviceRow, true, false, s.px(24)});
    Value greeting = place("GBOXVH", {true, false, 0}, {outer, true, true});
    Value spare = place("GBOXVH", {true, false, 0}, {outer, true, true});
    rt::publicVar("aHBox") = rt::newArray({rows, greeting, spare});
    Value bottom = place("GBOXVH", {false, false, 0}, {outer, false, false, s.py(16)});
    s.operator_ = place("GLABEL", {"Sin operador"}, {bottom, false, false, s.px(24)});
    rt::send(s.operator_, "SetFont", {font("Sans", 18, s.sy)});
    rt::send(s.operator_, "SetFgColor", {"#1d3557"});
    s.status = place("GLABEL", {"Seleccione una opci\xc3\xb3n"}, {greeting, true, true});
    rt::send(s.status, "SetFont", {font("Sans", 24, s.sy)});
    rt::send(s.status, "SetFgColor", {"#457b9d"});
    menuButtons(s, menu);
    serviceButtons(s, services);

    Value leave = place("GBUTTON", {"_Salir", rt::newBlock([](rt::Args&) { return askToLeave(); }),
                                    {}, font("Sans bold", 18, s.sy), true},
                        {bottom, false, false, s.px(24), false, {}, {}, {}, true});
    rt::send(leave, "SetSize", {s.px(180), s.py(80)});
    rt::send(leave, "SetBgColor", {"#e63946"});
    rt::send(leave, "SetBgColor", {"#ff6b6b", 2});
    rt::send(leave, "SetFgColor", {"white"});

    // Once a second: the clock, and the title the host may have set (cTitle).
    Value tick = make("GTIMER", {1000, rt::newBlock([&s](rt::Args&) -> Value {
                                     rt::send(s.clock, "SetText", {clockText()});
                                     Value title = rt::send(s.win, "cTitle");
                                     if (title.isText()) rt::send(s.title, "SetText", {title});
                                     return {};
                                 })});
    rt::send(s.win, "ShowAll");
    rt::send(spare, "Hide");
    rt::send(s.win, "Run");
    rt::send(tick, "End");
    // The loop may have been left without closing the window (the program's end).
    if (rt::send(s.win, "pWidget").isPointer()) rt::send(s.win, "End");
    return {};
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS({"MAINTARV", TARVELINO_START, &start})
