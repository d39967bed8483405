// The demo main module: the station's main window with the server's menu, a clock, the
// station's number and agency, and an exit button. Its start function runs the GUI loop and
// returns when the program is to end.
//
// It builds its window from the kit's C++ classes and calls the host's public functions by
// name. SVRTIME and SALIDA are optional: they are looked up when used, so they are not imports.
#include <memory>
#include <string>

#include "kit/kit.h"
#include "kit/timer.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "rt/module_api.h"

namespace {

// Objects that stand for the main window and its boxes, with the members the host reads:
// the window's title cTitle and cargo _aCargo (cells 5 and 6: the scale factors), and each
// box's Hide and Show.
rt::ClassRef windowClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("MAINWINDOW");
        c->addMember("cTitle", "");
        c->addMember("_aCargo");
        c->addMember("pWidget");
        return c;
    }();
    return cls;
}

rt::ClassRef boxClass() {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("MAINBOX");
        c->addMember("pWidget");
        auto widget = [](const rt::ObjectRef& self) {
            return kit::Widget(static_cast<GtkWidget*>(self->get("pWidget").pointer()));
        };
        c->addMethod("Hide", [widget](const rt::ObjectRef& self, rt::Args&) {
            widget(self).hide();
            return rt::Value();
        });
        c->addMethod("Show", [widget](const rt::ObjectRef& self, rt::Args&) {
            widget(self).show();
            return rt::Value();
        });
        return c;
    }();
    return cls;
}

rt::Value boxObject(const kit::Widget& w) {
    rt::ObjectRef o = boxClass()->instantiate();
    o->set("pWidget", static_cast<void*>(w.gtk()));
    return o;
}

// A member of oSocket as text, or empty text when there is no connection object.
std::string socketText(const char* member) {
    if (!rt::hasPublic("oSocket")) return "";
    rt::Value sock = rt::readPublic("oSocket");
    if (!sock.isObject()) return "";
    rt::Value v = rt::send(sock, member);
    return std::string(v.text());
}

void addMenu(kit::HBox& box) {
    rt::Value rows = rt::call("GETMAINOPTIONS");
    if (!rows.isArray()) return;
    for (const rt::Value& row : rows.array()->items) {
        if (!row.isArray() || row.array()->size() < 4) continue;
        const auto& cells = row.array()->items;
        kit::Button button(cells[1].isText() ? cells[1].text() : "");
        button.setSensitive(cells[2].logical());
        rt::Value action = cells[3];
        button.onClicked([action] { rt::eval(action); });
        box.pack(button);
    }
}

rt::Value start(rt::Args&) {
    kit::Window win("Tarvelino");
    rt::ObjectRef owin = windowClass()->instantiate();
    owin->set("cTitle", "Tarvelino");
    owin->set("_aCargo", rt::newArray({rt::Value(), rt::Value(), rt::Value(), rt::Value(), 1, 1}));
    owin->set("pWidget", static_cast<void*>(win.gtk()));
    rt::publicVar("OWIN") = owin;
    rt::publicVar("oWnd") = owin;

    kit::VBox outer(false, 4);
    kit::HBox menu(true, 4), info(false, 8), spare(false, 4);
    outer.pack(menu, false, false);
    outer.pack(info, false, false);
    outer.pack(spare, true, true);
    win.add(outer);
    rt::publicVar("aHBox") = rt::newArray({boxObject(menu), boxObject(info), boxObject(spare)});

    addMenu(menu);
    kit::Label station("Taquilla: " + socketText("cID") + "   Agencia: " + socketText("cAgencia"));
    kit::Label clock("");
    kit::Button leave("_Salir");
    info.pack(station, false, false);
    info.pack(clock, true, true);
    info.pack(leave, false, false);

    // The window may outlive this function when the program ends from inside the loop.
    auto open = std::make_shared<bool>(true);
    int level = kit::loopLevel() + 1;
    win.onDestroy([open, level] {
        if (!*open) return;  // destroyed by this function after the loop
        *open = false;
        kit::quitLoop(level);
    });
    struct Close {
        kit::Window& win;
        std::shared_ptr<bool> open;
        ~Close() {
            if (*open) {
                *open = false;
                win.destroy();
            }
        }
    } close{win, open};
    leave.onClicked([&win] {
        if (rt::hasFunction("SALIDA")) rt::call("SALIDA");
        else win.destroy();
    });

    // Once a second: the server's time and the window's title, which the host may change.
    kit::Timer tick(1000, [&] {
        if (rt::hasFunction("SVRTIME")) {
            rt::Value t = rt::call("SVRTIME");
            clock.setText(t.isText() ? t.text() : "");
        }
        rt::Value title = owin->get("cTitle");
        if (title.isText() && title.text() != win.title()) win.setTitle(title.text());
    });

    win.showAll();
    spare.hide();
    kit::runLoop();
    return {};
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS({"MAINTARV", TARVELINO_START, &start})
