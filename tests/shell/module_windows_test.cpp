// The station-information box, the text viewer, the title label, the colour blocks, the
// program's exit and FABS.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "kit/obj.h"
#include "kit/window.h"
#include "link/ssocket.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/kit_build.h"
#include "shell/limits.h"
#include "shell/module_windows.h"
#include "support/gui_fixture.h"
#include "support/operator_input.h"
#include "support/recording_errors.h"

namespace {

// SetUp clears the question state and sets oWnd to false, so currentQuestion, lastAnswer and the
// main window start empty in every test. TearDown resets oWnd again so no window reaches the next
// test.
struct ModuleWindowsTest : support::GuiTest {
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        shell::resetQuestionState();
        rt::declarePublic("oWnd", false);
    }
    void TearDown() override {
        rt::declarePublic("oWnd", false);
        support::GuiTest::TearDown();
    }
};

// Returns the first widget of that type in the order widgetsOf gives, or null when root holds
// none.
GtkWidget* first(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> out = support::widgetsOf(root, type);
    return out.empty() ? nullptr : out.front();
}

// The newest visible top-level window other than `except`.
GtkWidget* shownWindow(GtkWidget* except = nullptr) {
    // Keeps the last visible match in the toplevel list's order, so with several shown windows the
    // later-listed one wins.
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_WIDGET(l->data) != except && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    // Only the list is freed here; the windows themselves stay alive.
    g_list_free(all);
    return found;
}

// Escape as the operator presses it: a real key to the viewer, which holds the keyboard focus.
void pressEscape(GtkWidget* win) {
    // If focusing fails, the assertion returns from this function, so no key goes to the wrong
    // window.
    ASSERT_TRUE(support::focusWindow(win));
    support::pressKeys({GDK_Escape});
}

std::string viewText(GtkWidget* view) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    // The buffer hands back a newly allocated string, so it is copied into a std::string and then
    // freed with g_free.
    gchar* t = gtk_text_buffer_get_text(b, &s, &e, TRUE);
    std::string out(t);
    g_free(t);
    return out;
}

// The cargo's fifth and sixth items are the horizontal and vertical scale factors h and v that
// INFOWIN reads, as the viewer sizes in the test show. The first four items are left nil.
rt::ObjectRef mainWindow(double h, double v) {
    rt::ObjectRef win = shell::kitNew("GWINDOW", {rt::Value("Tarvelino")});
    win->slot(kit::obj::kACargo) =
        rt::newArray({rt::Value(), rt::Value(), rt::Value(), rt::Value(), rt::Value(h), rt::Value(v)});
    return win;
}

// The socket is never connected; it only carries the agency code, internal name and id. Column 1
// of rows 1 to 6 of the limits gets 100, 10, 2, 5, 3 and 500000.
void setUpStation() {
    rt::ObjectRef sock = net::newSocket();
    sock->slot(net::SS_CAGENCIA) = "AG0001";
    sock->slot(net::SS_CNOMBRE_INTERNO) = "DEMO CENTRO";
    sock->slot(net::SS_CID) = "1";
    rt::declarePublic("oSocket", sock);
    rt::ArrayRef limits = shell::newBettingLimits();
    const std::pair<size_t, int> values[] = {{1, 100}, {2, 10}, {3, 2}, {4, 5}, {5, 3}, {6, 500000}};
    for (auto [row, n] : values) limits->at(row).array()->at(1) = rt::Value(double(n));
    rt::declarePublic("aParams", limits);
}

TEST_F(ModuleWindowsTest, StationInformationFromASetUpStation) {
    setUpStation();
    const std::string expected =
        "Información de la taquilla :AG0001\n"
        "Nombre de agencia: DEMO CENTRO\n"
        "Id. taquilla: 1\n"
        "Jugada mínima:        100\n"
        "Cantidad mínima:          2\n"
        "Cantidad máxima:         10\n"
        "Premio máximo:     500000\n";
    // The text shows row 1 as the minimum play, row 3 as the minimum count, row 2 as the maximum
    // count and row 6 as the top prize. Rows 4 and 5 (5 and 3) do not appear.
    EXPECT_EQ(shell::stationInfoText(), expected);

    // INFOTAQUILLA waits in the box's own loop, so the check runs from a timer 50 ms later inside
    // that loop. The deadline ends the test after 5 s if nothing closes the box.
    support::Deadline deadline(5000);
    support::later(50, [&] {
        GtkWidget* w = kit::obj::widgetOf(shell::currentQuestion());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(first(w, GTK_TYPE_LABEL))), expected);
        GtkWidget* ok = first(w, GTK_TYPE_BUTTON);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "_Aceptar");
        EXPECT_TRUE(support::pointerClick(ok));
    });
    rt::call("INFOTAQUILLA");
    // The answer is 1, the position of the only button.
    EXPECT_EQ(shell::lastAnswer().num(), 1);
}

TEST_F(ModuleWindowsTest, StationInformationWithALimitNeverReadIsARunTimeError) {
    setUpStation();
    // Row 6 is turned back into its label text, as if it had never been read from the server.
    // Converting it for the box gives the one STR error recorded.
    rt::readPublic("aParams").array()->at(6).array()->at(1) = rt::Value("MAX_RISK_P");
    testsupport::RecordingErrors errors;
    std::string text = shell::stationInfoText();
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].operation, "STR");
}

// The scale factors multiply a base of 350 by 400 and a 10-point font. An h of 1.5 gives width
// 525, and a v of 1.26 gives height 504 and 12.6 points, expected as 13.
TEST_F(ModuleWindowsTest, TextViewerSizesAndFontFollowTheScaleFactors) {
    struct Case {
        double h, v;
        int width, height;
        int points;
        std::string text;
    } cases[] = {
        {1, 1, 350, 400, 10, "Línea uno\nLínea dos"},
        {1, 1.26, 350, 504, 13, ""},
        {1.5, 1, 525, 400, 10, "Precio: 5 €"},  // a character ISO-8859-1 lacks still shows
    };
    for (const auto& c : cases) {
        rt::declarePublic("oWnd", mainWindow(c.h, c.v));
        support::Deadline deadline(5000);
        bool checked = false;
        support::later(50, [&] {
            // The main window is excluded, so the window found is the viewer INFOWIN opened.
            GtkWidget* w = shownWindow(kit::obj::widgetOf(rt::readPublic("oWnd")));
            ASSERT_NE(w, nullptr);
            EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(w)));
            EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(w)), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(w)));
            GtkWidget* view = first(w, GTK_TYPE_TEXT_VIEW);
            ASSERT_NE(view, nullptr);
            int width = 0, height = 0;
            gtk_widget_get_size_request(view, &width, &height);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            PangoFontDescription* font = gtk_widget_get_modifier_style(view)->font_desc;
            ASSERT_NE(font, nullptr);
            EXPECT_STREQ(pango_font_description_get_family(font), "Courier New");
            EXPECT_EQ(pango_font_description_get_size(font), c.points * PANGO_SCALE);
            EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(view)));
            EXPECT_EQ(gtk_text_view_get_left_margin(GTK_TEXT_VIEW(view)), 15);
            EXPECT_EQ(gtk_text_view_get_right_margin(GTK_TEXT_VIEW(view)), 5);
            // The viewer's text always begins with "\r\n" ahead of the given text, even when that
            // text is empty.
            EXPECT_EQ(viewText(view), "\r\n" + c.text);
            checked = true;
            // Escape closes the viewer and lets INFOWIN return; without it the call would wait
            // until the deadline.
            pressEscape(w);
        });
        rt::call("INFOWIN", {rt::Value(c.text)});
        // Being true here proves the checks ran while INFOWIN was still waiting.
        EXPECT_TRUE(checked);
    }
}

// SetUp left oWnd false, so INFOWIN has no main window to scale from. One error is recorded and no
// window is shown.
TEST_F(ModuleWindowsTest, TextViewerWithoutAMainWindowIsARunTimeError) {
    testsupport::RecordingErrors errors;
    rt::call("INFOWIN", {rt::Value("texto")});
    EXPECT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(shownWindow(), nullptr);
}

TEST_F(ModuleWindowsTest, TitleLabelInItsColouredBox) {
    rt::ObjectRef win = shell::kitNew("GWINDOW", {rt::Value("t")});
    rt::ObjectRef box = shell::kitNew("GBOXVH", {rt::Value(true), rt::Value(false), rt::Value(0)},
                                      {rt::Value(win)});
    // The arguments are text, foreground, background, parent box, width, height and font, and the
    // last is nil.
    rt::Value label = rt::call("LABELTITLE", {rt::Value("VENTAS"), rt::Value("white"),
                                              rt::Value("#017013"), rt::Value(box), rt::Value(300),
                                              rt::Value(40), rt::Value("Sans Bold 12"), rt::Value()});
    GtkWidget* l = kit::obj::widgetOf(label);
    ASSERT_TRUE(l && GTK_IS_LABEL(l));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(l)), "VENTAS");
    rt::Value cargo = rt::send(label, "_aCargo");
    ASSERT_TRUE(cargo.isArray());
    // The label's cargo holds three items: the event box that colours it, the parent box, and a
    // nil third item.
    ASSERT_EQ(cargo.array()->size(), 3u);
    GtkWidget* ebox = kit::obj::widgetOf(cargo.array()->at(1));
    EXPECT_EQ(gtk_widget_get_parent(l), ebox);
    EXPECT_EQ(gtk_widget_get_parent(ebox), kit::obj::widgetOf(rt::Value(box)));
    // Added plainly: in a box it expands and fills, sharing the box's spare room.
    gboolean expand = FALSE, fill = FALSE;
    gtk_box_query_child_packing(GTK_BOX(kit::obj::widgetOf(rt::Value(box))), ebox, &expand, &fill, nullptr, nullptr);
    EXPECT_TRUE(expand);
    EXPECT_TRUE(fill);
    EXPECT_TRUE(cargo.array()->at(2).same(rt::Value(box)));
    EXPECT_TRUE(cargo.array()->at(3).isNil());
    int w = 0, h = 0;
    gtk_widget_get_size_request(l, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 40);
    GdkColor bg = gtk_widget_get_modifier_style(ebox)->bg[GTK_STATE_NORMAL];
    // GdkColor channels are 16-bit, so shifting by 8 keeps the high byte. Green 0x70 comes from
    // "#017013", and red 0xFF from "white".
    EXPECT_EQ(bg.green >> 8, 0x70);
    GdkColor fg = gtk_widget_get_modifier_style(l)->fg[GTK_STATE_NORMAL];
    EXPECT_EQ(fg.red >> 8, 0xFF);
    EXPECT_EQ(pango_font_description_get_size(gtk_widget_get_modifier_style(l)->font_desc),
              12 * PANGO_SCALE);
    // Destroying the window takes the box, event box and label with it.
    gtk_widget_destroy(kit::obj::widgetOf(rt::Value(win)));
}

TEST_F(ModuleWindowsTest, ColourBlocksOfTheTwoModes) {
    rt::ObjectRef entry = shell::kitNew("GTEXTVIEW", {rt::Value(""), rt::Value(true)});
    GtkWidget* w = kit::obj::widgetOf(rt::Value(entry));
    // The view has no parent, so sinking its floating reference keeps it alive through the loop
    // until the explicit destroy and unref at the end.
    g_object_ref_sink(w);
    struct Case {
        int mode;
        unsigned base, text;
        int points;
    } cases[] = {{1, 0xFFFFC1, 0x000000, 11}, {2, 0x6EE3E1, 0xFF0000, 15}};
    for (const auto& c : cases) {
        rt::Value block = rt::call("SETCOLORS", {rt::Value(entry), rt::Value("Sans 15"),
                                                 rt::Value(c.mode), rt::Value("Sans 11")});
        ASSERT_TRUE(block.isBlock());
        // The returned block answers true whatever argument it gets.
        EXPECT_TRUE(rt::eval(block, {rt::Value("ignored")}).logical());
        GtkRcStyle* style = gtk_widget_get_modifier_style(w);
        GdkColor base = style->base[GTK_STATE_NORMAL], text = style->text[GTK_STATE_NORMAL];
        // Packs the high byte of each 16-bit channel into 0xRRGGBB. For example, a base of
        // 0xFFFFC1 means red and green are 0xFF and blue is 0xC1.
        EXPECT_EQ(unsigned(((base.red >> 8) << 16) | ((base.green >> 8) << 8) | (base.blue >> 8)), c.base);
        EXPECT_EQ(unsigned(((text.red >> 8) << 16) | ((text.green >> 8) << 8) | (text.blue >> 8)), c.text);
        EXPECT_EQ(pango_font_description_get_size(style->font_desc), c.points * PANGO_SCALE);
    }
    // Mode 3, with no fonts, returns nil instead of a block.
    EXPECT_TRUE(rt::call("SETCOLORS", {rt::Value(entry), rt::Value(), rt::Value(3)}).isNil());
    gtk_widget_destroy(w);
    g_object_unref(w);
}

// The three cases are no main window, one whose end check agrees and one whose check refuses. In
// each, SALIDA from a nested loop must end runProgram with code 0, run the exit procedure once,
// never reach the code after runLoop, and unwind every loop level.
TEST_F(ModuleWindowsTest, ExitEndsTheProgramWithCodeZeroAndItsExitProceduresOnce) {
    enum class Wnd { None, Closes, Refuses };
    for (Wnd kind : {Wnd::None, Wnd::Closes, Wnd::Refuses}) {
        int exits = 0, endChecks = 0;
        bool after = false;
        GtkWidget* win = nullptr;
        int code = rt::runProgram([&] {
            rt::addExitProcedure([&] { ++exits; });
            if (kind != Wnd::None) {
                rt::ObjectRef o = mainWindow(1, 1);
                // kind is captured by value so each block answers for its own iteration.
                rt::send(o, "_bEnd", {rt::Value(rt::newBlock([&, kind](rt::Args&) -> rt::Value {
                             ++endChecks;
                             return rt::Value(kind == Wnd::Closes);
                         }))});
                win = kit::obj::widgetOf(rt::Value(o));
                // The extra reference keeps win a valid object after the program ends, whichever
                // way its end check went, so its visibility can still be read.
                g_object_ref(win);
                rt::declarePublic("oWnd", o);
                rt::send(o, "Show");
            }
            // From a button of the module's main loop, nested one level deeper.
            support::later(20, [] { rt::call("SALIDA", {rt::Value("unused")}); });
            kit::runLoop();
            after = true;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(exits, 1);
        EXPECT_FALSE(after) << "SALIDA does not return";
        EXPECT_EQ(kit::loopLevel(), 0);
        EXPECT_EQ(endChecks, kind == Wnd::None ? 0 : 1);
        if (win) {
            // The window's own end check decides; the program ends either way.
            EXPECT_EQ(gtk_widget_get_visible(win), kind == Wnd::Refuses);
            // Only the refusing window is still around, so the test destroys it before dropping
            // its reference.
            if (kind == Wnd::Refuses) gtk_widget_destroy(win);
            g_object_unref(win);
        }
        // Cleared so a later case starts without the previous case's window.
        rt::declarePublic("oWnd", false);
    }
}

TEST_F(ModuleWindowsTest, SmallFunctions) {
    // FABS returns the absolute value with two decimals, and an integer 3 comes back as 3.
    rt::Value f = rt::call("FABS", {rt::Value(-2.5)});
    EXPECT_DOUBLE_EQ(f.num(), 2.5);
    EXPECT_EQ(f.decimals(), 2);
    EXPECT_DOUBLE_EQ(rt::call("FABS", {rt::Value(3)}).num(), 3);
    // ONCHECKRESIZE changes nothing, with or without a main window.
    EXPECT_TRUE(rt::call("ONCHECKRESIZE", {rt::Value()}).isNil());
    rt::declarePublic("oWnd", mainWindow(1, 1));
    EXPECT_TRUE(rt::call("ONCHECKRESIZE", {rt::Value()}).isNil());
    // Destroys the main window made for the second ONCHECKRESIZE call.
    gtk_widget_destroy(kit::obj::widgetOf(rt::readPublic("oWnd")));
}

}  // namespace
