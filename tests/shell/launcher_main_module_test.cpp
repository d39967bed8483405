// The demo main module as the host starts it (built from the kit's classes by name): its window,
// what it leaves in the public variables the host relies on, the menu rows as buttons that say
// on the screen that they ran, the station's service buttons, the operator label a login
// fills, the station and clock labels, the title the host sets through OWIN, and the exit
// button that asks before ending the program.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/operator_input.h"

namespace {

void collectButtons(GtkWidget* w, std::vector<GtkWidget*>& out) {
    if (GTK_IS_BUTTON(w)) out.push_back(w);
    if (!GTK_IS_CONTAINER(w)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) collectButtons(GTK_WIDGET(c->data), out);
    g_list_free(children);
}

void collectLabels(GtkWidget* w, std::vector<std::string>& out) {
    if (GTK_IS_LABEL(w)) out.push_back(gtk_label_get_text(GTK_LABEL(w)));
    if (!GTK_IS_CONTAINER(w)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) collectLabels(GTK_WIDGET(c->data), out);
    g_list_free(children);
}

std::vector<std::string> labelsOf(GtkWidget* w) {
    std::vector<std::string> out;
    collectLabels(w, out);
    return out;
}

bool hasExactLabel(const std::vector<std::string>& labels, const std::string& text) {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
}

bool hasLabel(const std::vector<std::string>& labels, const std::string& part) {
    for (const auto& l : labels)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

std::string buttonText(GtkWidget* b) {
    const char* t = gtk_button_get_label(GTK_BUTTON(b));
    return t ? t : "";
}

class MainModule : public support::GuiTest {};

TEST_F(MainModule, ShowsTheMenuTheStationAndTheClock) {
    rt::registerSurface();
    auto cls = std::make_shared<rt::Class>("FAKESOCKET");
    cls->addMember("cID", "07");
    cls->addMember("cAgencia", "Centro");
    cls->addMethod("Send", [](const rt::ObjectRef&, rt::Args&) { return rt::Value(3); });
    cls->addMethod("Receive", [](const rt::ObjectRef&, rt::Args&) {
        return rt::Value("Deportes,1,main_menu_probe();Loterias,0,lottery_func()");
    });
    rt::declarePublic("oSocket", cls->instantiate());
    int menuCalls = 0;
    rt::defineFunction("MAIN_MENU_PROBE", [&menuCalls](rt::Args&) {
        ++menuCalls;
        return rt::Value();
    });
    // The clock label shows the server time; the module reads it by name once a second.
    int clockReads = 0;
    rt::defineFunction("SVRTIME", [&clockReads](rt::Args&) {
        ++clockReads;
        return rt::Value("12:34:56");
    });
    rt::Value saved = rt::setErrorBlock(support::failingErrorBlock());

    rt::Value h = rt::hrbLoad(rt::Value(std::string(TARVELINO_MAINTARV_HRB)));
    ASSERT_TRUE(h.isPointer());

    bool checked = false;
    support::later(100, [&] {
        checked = true;
        rt::Value owin = rt::readPublic("OWIN");
        ASSERT_TRUE(owin.isObject());
        EXPECT_TRUE(rt::readPublic("oWnd").same(owin));
        rt::Value cargo = rt::send(owin, "_aCargo");
        ASSERT_TRUE(cargo.isArray());
        ASSERT_GE(cargo.array()->size(), 6u);
        // The scale factors of the 1024x768 design: the screen's size when the host tells it.
        bool screen = rt::hasFunction("GDK_SCREEN_WIDTH") && rt::hasFunction("GDK_SCREEN_HEIGHT");
        EXPECT_DOUBLE_EQ(cargo.array()->items[4].num(), screen ? gdk_screen_width() / 1024.0 : 1);
        EXPECT_DOUBLE_EQ(cargo.array()->items[5].num(), screen ? gdk_screen_height() / 768.0 : 1);
        rt::Value boxes = rt::readPublic("aHBox");
        ASSERT_TRUE(boxes.isArray());
        ASSERT_GE(boxes.array()->size(), 3u);
        auto boxWidget = [&](size_t i) {
            return static_cast<GtkWidget*>(
                rt::send(boxes.array()->items[i], "pWidget").pointer());
        };
        EXPECT_TRUE(gtk_widget_get_visible(boxWidget(0)));
        EXPECT_FALSE(gtk_widget_get_visible(boxWidget(2)));
        auto* win = static_cast<GtkWidget*>(rt::send(owin, "pWidget").pointer());
        std::vector<GtkWidget*> buttons;
        collectButtons(win, buttons);
        // The server's two rows, the five services, and the exit.
        ASSERT_EQ(buttons.size(), 8u);
        EXPECT_EQ(buttonText(buttons[0]), "Deportes");
        EXPECT_TRUE(gtk_widget_get_sensitive(buttons[0]));
        EXPECT_EQ(buttonText(buttons[1]), "Loterias");
        EXPECT_FALSE(gtk_widget_get_sensitive(buttons[1]));
        const std::string ran = "Opci\xc3\xb3n Deportes ejecutada";
        EXPECT_TRUE(hasExactLabel(labelsOf(win), "Seleccione una opci\xc3\xb3n"));
        EXPECT_FALSE(hasExactLabel(labelsOf(win), ran));
        // The press runs the server's action and the screen says which option ran.
        EXPECT_TRUE(support::pointerClick(buttons[0]));
        EXPECT_EQ(menuCalls, 1);
        EXPECT_TRUE(hasExactLabel(labelsOf(win), ran));
        EXPECT_FALSE(hasExactLabel(labelsOf(win), "Seleccione una opci\xc3\xb3n"));
        rt::send(boxes.array()->items[0], "Hide");  // as the printer dialog does
        rt::send(boxes.array()->items[2], "Show");
        EXPECT_FALSE(gtk_widget_get_visible(boxWidget(0)));
        EXPECT_TRUE(gtk_widget_get_visible(boxWidget(2)));
        // The host changes the window's title through OWIN, as the server clock does.
        rt::send(owin, "_cTitle", {rt::Value("Reloj")});
    });
    bool ticked = false;
    support::later(1300, [&] {
        ticked = true;
        rt::Value owin = rt::readPublic("OWIN");
        auto* win = static_cast<GtkWidget*>(rt::send(owin, "pWidget").pointer());
        std::vector<std::string> labels;
        collectLabels(win, labels);
        EXPECT_TRUE(hasLabel(labels, "07")) << "station number";
        EXPECT_TRUE(hasLabel(labels, "Centro")) << "agency";
        EXPECT_TRUE(hasLabel(labels, "12:34:56")) << "clock";
        EXPECT_GE(clockReads, 1);
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(win)), "Reloj");
        // SALIDA ends the program; here the test ends the loop itself after its checks.
        kit::quitLoop();
    });
    support::Deadline deadline(5000);
    rt::Args args{rt::Value(rt::newArray({rt::Value("maintarv.hrb")}))};
    EXPECT_TRUE(rt::hrbDo(h, args).isNil());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(ticked);
    rt::setErrorBlock(saved);
}

// The service row and the exit: each button reaches the host's name with the arguments the
// host expects. The host's names are replaced by recording doubles; the exit's question first
// says "No" (nothing happens), then "Si" (SALIDA, which ends the loop here).
TEST_F(MainModule, ServiceButtonsCallTheHostAndTheExitAsksFirst) {
    rt::registerSurface();
    auto cls = std::make_shared<rt::Class>("FAKESOCKET");
    cls->addMember("cID", "07");
    cls->addMember("cAgencia", "Centro");
    cls->addMethod("Send", [](const rt::ObjectRef&, rt::Args&) { return rt::Value(3); });
    cls->addMethod("Receive", [](const rt::ObjectRef&, rt::Args&) { return rt::Value("Deportes,1,x()"); });
    rt::declarePublic("oSocket", cls->instantiate());
    rt::defineFunction("SVRTIME", [](rt::Args&) { return rt::Value("12:34:56"); });
    std::vector<std::string> calls;
    std::string printed, report;
    rt::defineFunction("PRINTTEXT", [&](rt::Args& a) {
        calls.push_back("PRINTTEXT");
        printed = a.at(0).isText() ? std::string(a[0].text()) : "";
        return rt::Value();
    });
    rt::defineFunction("GNOMEPRINTER", [&](rt::Args& a) {
        calls.push_back("GNOMEPRINTER");
        report = a.size() > 3 && a[3].isText() ? std::string(a[3].text()) : "";
        return rt::Value();
    });
    for (const char* name : {"CONF_PRINTER", "INFOTAQUILLA"})
        rt::defineFunction(name, [&calls, name](rt::Args&) {
            calls.push_back(name);
            return rt::Value();
        });
    // An accepted login, as GETUSER2 gives it back.
    rt::defineFunction("GETUSER2", [&calls](rt::Args&) {
        calls.push_back("GETUSER2");
        return rt::Value(true);
    });
    int answer = 2;
    std::string question;
    rt::defineFunction("MSGQUESTION", [&](rt::Args& a) {
        question = a.at(0).isText() ? std::string(a[0].text()) : "";
        EXPECT_TRUE(a.size() > 1 && a[1].isArray() && a[1].array()->size() == 2);
        return rt::Value(answer);
    });
    rt::defineFunction("SALIDA", [&](rt::Args&) {
        calls.push_back("SALIDA");
        kit::quitLoop();
        return rt::Value();
    });
    rt::Value saved = rt::setErrorBlock(support::failingErrorBlock());
    rt::Value h = rt::hrbLoad(rt::Value(std::string(TARVELINO_MAINTARV_HRB)));
    ASSERT_TRUE(h.isPointer());

    bool checked = false;
    support::later(100, [&] {
        checked = true;
        auto* win = static_cast<GtkWidget*>(rt::send(rt::readPublic("oWnd"), "pWidget").pointer());
        std::vector<GtkWidget*> buttons;
        collectButtons(win, buttons);
        std::vector<std::string> captions;
        for (GtkWidget* b : buttons) captions.push_back(buttonText(b));
        const std::vector<std::string> expected{"Deportes", "_Ticket", "_Reporte", "_Impresora", "_Operador",
                                                "_Informaci\xc3\xb3n", "_Salir"};
        ASSERT_EQ(captions, expected);
        auto operatorLabel = [&] {
            for (const auto& l : labelsOf(win))
                if (l.rfind("Sin operador", 0) == 0 || l.rfind("Operador:", 0) == 0) return l;
            return std::string();
        };
        EXPECT_EQ(operatorLabel(), "Sin operador");
        for (size_t i = 1; i < buttons.size(); ++i) {
            EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(buttons[i]))) << captions[i];
            EXPECT_TRUE(support::pointerClick(buttons[i])) << captions[i];
        }
        EXPECT_EQ(calls, (std::vector<std::string>{"PRINTTEXT", "GNOMEPRINTER", "CONF_PRINTER", "GETUSER2",
                                                   "INFOTAQUILLA"}));
        // After the login the title band says that an operator's session began, and when.
        EXPECT_EQ(operatorLabel(), "Operador: sesi\xc3\xb3n iniciada 12:34:56");
        EXPECT_EQ(printed, "TARVELINO\r\nTicket de prueba 0001\r\nTotal: 50,00\r\n");
        EXPECT_NE(report.find('\n'), std::string::npos) << report;
        EXPECT_EQ(question, "\xc2\xbf" "Desea salir del sistema?");
        answer = 1;
        EXPECT_TRUE(support::pointerClick(buttons.back()));
    });
    support::Deadline deadline(5000);
    rt::Args args{rt::Value(rt::newArray({rt::Value("maintarv.hrb")}))};
    EXPECT_TRUE(rt::hrbDo(h, args).isNil());
    EXPECT_TRUE(checked);
    EXPECT_EQ(calls.back(), "SALIDA");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SALIDA"), 1);
    rt::setErrorBlock(saved);
}

}  // namespace
