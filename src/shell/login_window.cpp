// GETUSER2: the operator login window. Two entry fields bound to the typed login and password
// (40 blanks each until typed), the password hidden; "  _Aceptar   " checks the pair with
// FINDUSER, "  _Cancelar   " ends the program.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/kit_build.h"
#include "shell/login.h"

namespace shell {

namespace {

constexpr const char* kBandColour = "#017013";
constexpr const char* kBandFont = "Arial Bold 12";

rt::Value gWindow;  // the login window while it waits

struct LoginState {
    rt::Value login = std::string(40, ' ');
    rt::Value password = std::string(40, ' ');
    bool result = false;
};

// The get/set block of a bound text: no argument reads it, one argument stores it.
rt::Value boundBlock(const std::shared_ptr<LoginState>& st, rt::Value LoginState::*text) {
    std::weak_ptr<LoginState> weak = st;
    return rt::newBlock([weak, text](rt::Args& a) -> rt::Value {
        auto s = weak.lock();
        if (!s) return {};
        if (!a.empty()) (*s).*text = a[0];
        return (*s).*text;
    });
}

rt::ObjectRef fieldLabel(const rt::ObjectRef& row, const char* text) {
    rt::ObjectRef label = kitNew("GLABEL", {rt::Value(text), rt::Value(false)},
                                 {rt::Value(row), false, false, 200, 20});
    rt::send(label, "SetAlign", {rt::Value(1), rt::Value(0.5)});
    return label;
}

// A GEntry bound to the text, without edit mask or touch keypad, packed into the row.
rt::ObjectRef field(const rt::ObjectRef& row, rt::Value block, bool hidden, const rt::Value& now) {
    rt::Args a(31);
    a[0] = std::move(block);  // get/set block
    a[5] = rt::Value(row);    // parent
    a[6] = false;             // expand
    a[7] = false;             // fill
    a[15] = hidden;           // password flag
    a[29] = false;            // touch flag
    a[30] = now;              // the bound value, as the host's windows pass it
    return rt::send(rt::call("GENTRY"), "New", a).object();
}

// A field that holds the focus stores what it shows into its bound text, as its focus-out
// would. A press by the pointer takes the focus first; a press by the mnemonic (Alt+A) does
// not, and the check must still see what the operator typed.
void storeIfFocused(const std::weak_ptr<rt::Object>& weak) {
    rt::ObjectRef field = weak.lock();
    GtkWidget* w = field ? kit::obj::widgetOf(rt::Value(field)) : nullptr;
    if (!w || !gtk_widget_is_focus(w)) return;
    rt::Value get = rt::send(field, "oGet");
    if (!get.isObject()) return;
    rt::send(get, "_Buffer", {rt::send(field, "GetText")});
    rt::send(get, "Assign");
}

}  // namespace

rt::Value loginWindow() { return gWindow; }

bool getUser2() {
    auto st = std::make_shared<LoginState>();

    rt::ObjectRef win = kitNew("GWINDOW", {rt::Value("")});
    rt::send(win, "SetDecorated", {rt::Value(false)});
    rt::send(win, "SkipTaskbar", {rt::Value(true)});
    gtk_widget_set_size_request(kit::obj::widgetOf(rt::Value(win)), -1, -1);

    rt::ObjectRef viewport = kitNew("GVIEWPORT", {}, {rt::Value(win)});
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(kit::obj::widgetOf(rt::Value(viewport))),
                                 GTK_SHADOW_OUT);
    rt::ObjectRef column = kitNew("GBOXVH", {rt::Value(true), rt::Value(false), rt::Value(10)},
                                  {rt::Value(viewport)});

    // The band: the title, white on green, 40 pixels high, as wide as the window.
    rt::ObjectRef band = kitNew("GEVENTBOX", {rt::Value()}, {rt::Value(column)});
    rt::send(band, "SetBgColor", {rt::Value(kBandColour), rt::Value(int(GTK_STATE_NORMAL))});
    rt::ObjectRef title =
        kitNew("GLABEL", {rt::Value("ACCESO AL SISTEMA"), rt::Value(false)}, {rt::Value(band)});
    {
        rt::Value font = rt::send(rt::call("GFONT"), "New", {rt::Value(kBandFont)});
        rt::send(title, "SetFont", {font});
        title->slot(kit::obj::kOFont) = rt::Value();  // the font goes once the label has it
    }
    rt::send(title, "SetFgColor", {rt::Value("white"), rt::Value(int(GTK_STATE_NORMAL))});
    gtk_widget_set_size_request(kit::obj::widgetOf(rt::Value(title)), -1, 40);

    rt::ObjectRef rows = kitNew("GBOXVH", {rt::Value(true), rt::Value(false), rt::Value(10)},
                                {rt::Value(column)});
    rt::send(rows, "SetBorder", {rt::Value(20)});
    rt::ObjectRef userRow = kitNew("GBOXVH", {rt::Value(false), rt::Value(false), rt::Value(5)},
                                   {rt::Value(rows)});
    fieldLabel(userRow, "Usuario");
    rt::ObjectRef loginField =
        field(userRow, boundBlock(st, &LoginState::login), false, st->login);
    rt::ObjectRef keyRow = kitNew("GBOXVH", {rt::Value(false), rt::Value(false), rt::Value(5)},
                                  {rt::Value(rows)});
    fieldLabel(keyRow, "Clave");
    rt::ObjectRef passwordField =
        field(keyRow, boundBlock(st, &LoginState::password), true, st->password);

    rt::ObjectRef buttons = kitNew("GBOXVH", {rt::Value(false), rt::Value(true), rt::Value(0)},
                                   {rt::Value(rows)});
    std::weak_ptr<LoginState> weak = st;
    std::weak_ptr<rt::Object> weakWin = win, weakField = loginField, weakPassword = passwordField;
    rt::Value accept = rt::newBlock([weak, weakWin, weakField, weakPassword](rt::Args&) -> rt::Value {
        auto s = weak.lock();
        rt::ObjectRef w = weakWin.lock();
        if (!s || !w) return {};
        storeIfFocused(weakField);
        storeIfFocused(weakPassword);
        rt::Value found =
            rt::call("FINDUSER", {s->login, s->password, rt::Value(w)});
        s->result = found.isLogical() && found.logical();
        if (s->result) {
            rt::send(w, "End");
        } else if (rt::ObjectRef f = weakField.lock()) {
            rt::send(f, "SetFocus");
        }
        return {};
    });
    rt::Value cancel = rt::newBlock([weak](rt::Args&) -> rt::Value {
        if (auto s = weak.lock()) s->result = false;
        rt::quit(0);
    });
    kitNew("GBUTTON", {rt::Value("  _Aceptar   "), accept, rt::Value(), rt::Value(), rt::Value(true)},
           {rt::Value(buttons)});
    kitNew("GBUTTON",
           {rt::Value("  _Cancelar   "), cancel, rt::Value(), rt::Value(), rt::Value(true)},
           {rt::Value(buttons)});

    struct Showing {
        explicit Showing(rt::Value w) { gWindow = std::move(w); }
        ~Showing() { gWindow = rt::Value(); }
    } showing{rt::Value(win)};
    rt::send(win, "Center");
    rt::send(win, "SetModal", {rt::Value(true)});
    rt::send(win, "Run");
    return st->result;
}

namespace {

const rt::SurfaceRegistrar registrar(+[] {
    rt::defineFunction("GETUSER2", [](rt::Args&) -> rt::Value { return getUser2(); });
});

}  // namespace

}  // namespace shell
