// A module written from the module writer's reference alone, loaded as the host loads one: the
// operator types a bet into its entry and presses its print button with the pointer, and the
// ticket reaches the printer; the module's JSON round trip, mail to a loopback SMTP sink and
// HTTP GET from a loopback server report what they gave; "Salir" closes its window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "link/ssocket.h"
#include "print_fixture.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/loopback_servers.h"
#include "support/operator_input.h"

using namespace printtest;

namespace {

// Walks the widget tree depth first, testing each widget before its children, so matches come out
// in tree order; only the list from gtk_container_get_children is freed, not the widgets it names.
void collect(GtkWidget* w, std::vector<GtkWidget*>& out, bool (*is)(GtkWidget*)) {
    if (is(w)) out.push_back(w);
    if (!GTK_IS_CONTAINER(w)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) collect(GTK_WIDGET(c->data), out, is);
    g_list_free(children);
}

// Returns the last visible toplevel whose title equals title exactly, skipping untitled windows,
// or null when none matches; the end of the test relies on that null to tell that the window is
// gone.
GtkWidget* windowTitled(const char* title) {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next)
        if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && gtk_window_get_title(GTK_WINDOW(l->data)) &&
            std::string(gtk_window_get_title(GTK_WINDOW(l->data))) == title)
            found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
}

// Gives the first button in tree order whose label equals text; buttons without a label are passed
// over, and null comes back when none matches.
GtkWidget* buttonLabelled(GtkWidget* win, const std::string& text) {
    std::vector<GtkWidget*> buttons;
    collect(win, buttons, [](GtkWidget* w) -> bool { return GTK_IS_BUTTON(w); });
    for (GtkWidget* b : buttons)
        if (gtk_button_get_label(GTK_BUTTON(b)) && text == gtk_button_get_label(GTK_BUTTON(b))) return b;
    return nullptr;
}

// Reads one report from the hash the module publishes; a missing hash or key gives the empty text,
// so an absent report fails the comparison instead of the lookup.
std::string result(const char* key) {
    rt::Value r = rt::readPublic("VENTANA_RESULTS");
    return r.isHash() && r.hash()->has(key) ? std::string(r.hash()->at(key).text()) : "";
}

class VentanaModuleTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        ASSERT_TRUE(support::startGui()) << "these tests need a display (run under Xvfb)";
    }
};

TEST_F(VentanaModuleTest, PrintsTheTypedBetAndReportsJsonMailAndHttp) {
    Sink printer;
    addRawQueue("ticket", printer);
    setSocketNumber(net::SS_NPRNINF, 0);
    test::SmtpSink smtp;
    test::HttpEcho http;
    ASSERT_TRUE(smtp.ready());
    ASSERT_TRUE(http.ready());
    // The port and the URL are published before the module loads so that it can read them when it
    // runs.
    rt::declarePublic("VENTANA_SMTP_PORT", rt::Value(smtp.port()));
    rt::declarePublic("VENTANA_URL", rt::Value(http.base()));
    // The failing error block stays in place for the module's whole run; the previous block is
    // kept to be put back at the end.
    rt::Value saved = rt::setErrorBlock(support::failingErrorBlock());
    rt::Value h = rt::hrbLoad(rt::Value(std::string(TARVELINO_VENTANA_HRB)));
    ASSERT_TRUE(h.isPointer());

    bool checked = false;
    // The checks are scheduled to run later, while the module's window is up; checked shows
    // afterwards that they ran at all.
    support::later(200, [&] {
        checked = true;
        GtkWidget* win = windowTitled("Ventana");
        ASSERT_NE(win, nullptr);
        // Members in byte order of the keys, compact; the decode reads every byte of it.
        EXPECT_EQ(rt::readPublic("VENTANA_JSON").text(), "{\"juego\":\"Loto\",\"monto\":50}");
        // The JSON text above is 27 bytes long, so 27/27 reports every byte read.
        EXPECT_EQ(result("json"), "JSON Loto 50 27/27");
        EXPECT_EQ(result("mail"), "Mail sent");
        EXPECT_EQ(result("http"), "HTTP 200 hello from the loopback");
        rt::Value mail = smtp.message(1);
        ASSERT_TRUE(mail.isHash());
        EXPECT_EQ(mail.hash()->at("subject").text(), "Ventana");

        std::vector<GtkWidget*> views, entries;
        collect(win, views, [](GtkWidget* w) -> bool { return GTK_IS_TREE_VIEW(w); });
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(views[0])), nullptr), 3);
        GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(views[0]));
        EXPECT_EQ(g_list_length(columns), 2u) << "each column's New with the view appends it";
        g_list_free(columns);
        collect(win, entries, [](GtkWidget* w) -> bool { return GTK_IS_ENTRY(w); });
        ASSERT_EQ(entries.size(), 1u);
        // The window takes focus before the click so that the typed keys reach the entry.
        ASSERT_TRUE(support::focusWindow(win));
        ASSERT_TRUE(support::pointerClick(entries[0]));
        support::typeKeys("Apuesta 7");
        ASSERT_TRUE(support::pointerClick(buttonLabelled(win, "Imprimir")));
        std::vector<std::string> jobs = printer.waitFor(1);
        ASSERT_EQ(jobs.size(), 1u);
        // The ticket holds a heading line and then the typed bet, each ended by CR LF.
        EXPECT_EQ(jobs[0], "VENTANA\r\nJugada: Apuesta 7\r\n");
        EXPECT_TRUE(boxes.empty());
        // This click is the last step; after it the module's run must return nil with the window
        // gone.
        ASSERT_TRUE(support::pointerClick(buttonLabelled(win, "Salir")));
    });
    support::Deadline deadline(20000);
    // The module gets one argument: an array holding its file name.
    rt::Args args{rt::Value(rt::newArray({rt::Value("ventana.hrb")}))};
    EXPECT_TRUE(rt::hrbDo(h, args).isNil());
    EXPECT_TRUE(checked);
    EXPECT_EQ(windowTitled("Ventana"), nullptr) << "Salir closed the window";
    // The error block is shared state, so it is restored for the tests that follow.
    rt::setErrorBlock(saved);
}

}  // namespace
