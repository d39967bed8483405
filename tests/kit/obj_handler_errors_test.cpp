// A run-time error in a handler that GTK runs at once, during a method or function a module
// called (a button's action run by Click, a spin button's SetValue, a check button's SetActive,
// a "destroy" handler run by GTK_WIDGET_DESTROY), reaches the module's error system there and
// then: with an error block that breaks to the module's recover point, the break comes out of
// the method that ran the handler, and the kit is left with nothing held.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "kit/kit.h"
#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using support::make;
using support::placed;

class HandlerErrors : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        // The module's own error handling: ErrorBlock({|e| BREAKERROR(e)}) around its code.
        saved = rt::setErrorBlock(rt::newBlock([](rt::Args& a) -> rt::Value { rt::doBreak(a.at(0)); }));
    }
    void TearDown() override {
        rt::setErrorBlock(saved);
        kit::obj::releasePending();
        support::GuiTest::TearDown();
    }
    rt::Value saved;
};

TEST_F(HandlerErrors, ErrorInAHandlerComesOutOfTheMethodThatRanIt) {
    int afterError = 0;
    // A handler whose first step is a run-time error (an argument error of a kit function).
    rt::Value failing = rt::newBlock([&](rt::Args&) -> rt::Value {
        rt::call("GTK_WIDGET_GET_STATE", {rt::Value("no widget")});
        ++afterError;
        return {};
    });
    struct Case {
        const char* name;
        std::function<void()> call;  // builds the widget with the failing handler and calls
    };
    rt::Value win = make("GWINDOW", {"Errores"});
    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
    const Case cases[] = {
        {"Click", [&] {
             rt::Value b = make("GBUTTON", placed(5, {"Pulse", failing}, {box}));
             rt::send(b, "Click");
         }},
        {"SetValue", [&] {
             rt::Value s = make("GSPINBUTTON", placed(7, {1, 0, 10, 1, 0, {}, failing}, {box}));
             rt::send(s, "SetValue", {5});
         }},
        {"SetActive", [&] {
             rt::Value c = make("GCHECKBOX", placed(6, {"Marque", failing, {}, {}, {}, false}, {box}));
             rt::send(c, "SetActive", {true});
         }},
        {"GTK_WIDGET_DESTROY", [&] {
             rt::Value l = make("GLABEL", placed(2, {"Etiqueta"}, {box}));
             rt::send(l, "Connect", {"destroy", failing});
             rt::call("GTK_WIDGET_DESTROY", {l});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool returned = false;
        rt::Value recovered;
        try {
            c.call();
            returned = true;
        } catch (const rt::Break& b) {
            recovered = b.value;
        }
        EXPECT_FALSE(returned) << "the module went on as if the handler had run";
        ASSERT_TRUE(recovered.isObject()) << "the recover point receives the error";
        EXPECT_EQ(recovered.object()->slot(rt::ES_GENCODE).num(), rt::EG_ARG);
        EXPECT_EQ(afterError, 0);
        // Nothing is held: other callbacks run, and no loop or dispatch meets the error again.
        bool ran = false;
        support::later(0, [&] { ran = true; });
        g_usleep(2000);
        EXPECT_NO_THROW(kit::sysRefresh());
        EXPECT_TRUE(ran);
    }
    rt::send(win, "End");
}

// A handler that works, run the same way, gives the method's own result as before, and a
// handler's break with the program's quit or a C++ exception comes out the same way.
TEST_F(HandlerErrors, WhatAHandlerThrowsComesOutAsItIs) {
    rt::Value win = make("GWINDOW", {"Errores"});
    rt::Value box = make("GBOXVH", placed(3, {true}, {win}));
    int clicks = 0;
    rt::Value ok = make("GBUTTON", placed(5, {"Bien", rt::newBlock([&](rt::Args&) -> rt::Value {
                                                     ++clicks;
                                                     return {};
                                                 })},
                                          {box}));
    EXPECT_NO_THROW(rt::send(ok, "Click"));
    EXPECT_EQ(clicks, 1);

    rt::Value quits = make("GBUTTON", placed(5, {"Salir", rt::newBlock([](rt::Args&) -> rt::Value { rt::quit(4); })}, {box}));
    try {
        rt::send(quits, "Click");
        ADD_FAILURE() << "Click returned";
    } catch (const rt::Quit& q) {
        EXPECT_EQ(q.code, 4);
    }
    // A handler that clicks another button: the inner handler's break passes through both.
    rt::Value inner = make("GBUTTON", placed(5, {"Dentro", rt::newBlock([](rt::Args&) -> rt::Value { rt::doBreak(rt::Value("dentro")); })}, {box}));
    rt::Value outer = make("GBUTTON", placed(5, {"Fuera", rt::newBlock([&](rt::Args&) -> rt::Value {
                                                     rt::send(inner, "Click");
                                                     ++clicks;
                                                     return {};
                                                 })},
                                          {box}));
    try {
        rt::send(outer, "Click");
        ADD_FAILURE() << "Click returned";
    } catch (const rt::Break& b) {
        EXPECT_EQ(b.value.text(), "dentro");
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_NO_THROW(rt::send(ok, "Click"));
    EXPECT_EQ(clicks, 2);
    rt::send(win, "End");
}

}  // namespace
