// The entry's touch keypad and calendar popups, opened by real clicks on the entry's side
// buttons and driven from inside their nested loops: the keypad's keys, looks and placement, its
// three ways of closing and the owner window's modal flag; the calendar's double click, its
// write-back on Escape and the calendar button's validation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gentry_driver.h"
#include "shell/popup.h"

namespace {

using namespace entrytest;
using shell::entry::calendarSlot;
using shell::entry::calendarWindowSlot;
using shell::entry::keypadWindowSlot;

void collect(GtkWidget* root, std::vector<GtkWidget*>& out) {
    if (GTK_IS_BUTTON(root)) out.push_back(root);
    if (GTK_IS_CONTAINER(root)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* l = kids; l; l = l->next) collect(GTK_WIDGET(l->data), out);
        g_list_free(kids);
    }
}

std::vector<GtkWidget*> buttons(GtkWidget* root) {
    std::vector<GtkWidget*> out;
    collect(root, out);
    return out;
}

GtkWidget* keyButton(GtkWidget* popup, const std::string& caption) {
    for (GtkWidget* b : buttons(popup))
        if (const char* l = gtk_button_get_label(GTK_BUTTON(b)); l && caption == l) return b;
    ADD_FAILURE() << "no key " << caption;
    return nullptr;
}

void pressKey(GtkWidget* popup, const std::string& caption) {
    if (GtkWidget* b = keyButton(popup, caption)) clickButton(b);
    settle();
}

// Runs `steps` from the GUI loop as soon as the popup in `slot` is on screen (that is, inside
// the popup's nested loop). The watch ends with the object.
struct WhenShown {
    rt::Value* slot;
    std::function<void(GtkWidget*)> steps;
    bool ran = false;
    guint source = 0;
    ~WhenShown() {
        if (source) g_source_remove(source);
    }
};

void whenShown(WhenShown& w) {
    w.source = g_timeout_add(20, [](gpointer p) -> gboolean {
        auto* ws = static_cast<WhenShown*>(p);
        GtkWidget* popup = kit::obj::widgetOf(*ws->slot);
        if (!popup || !gtk_widget_get_mapped(popup)) return G_SOURCE_CONTINUE;
        ws->ran = true;
        ws->source = 0;
        kit::guard([&] { ws->steps(popup); });
        return G_SOURCE_REMOVE;
    }, &w);
}

// Escape pressed on a popup (no release follows: the press ends the window).
void escape(GtkWidget* popup) {
    gdk_test_simulate_key(popup->window, -1, -1, GDK_Escape, GdkModifierType(0), GDK_KEY_PRESS);
    settle();
}

void warpPointer(int x, int y) {
    gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), x, y);
    settle();
}

class PopupTest : public EntryTest {
protected:
    // A number entry with the touch flag, its Get's owner window set, and a validation block
    // that records its arguments.
    rt::Value touchEntry(const Var& v, int x = 20, int y = 20) {
        rt::Value e = entry(v, EntryArgs().set(27, 100).set(30, true), x, y);
        rt::send(rt::send(e, "oGet"), "_Cargo", {win});
        rt::send(e, "_bValid", {rt::newBlock([this](rt::Args& a) -> rt::Value {
                     validArgs.push_back(a.size());
                     return true;
                 })});
        return e;
    }
    GtkWidget* sideButton(const rt::Value& e) { return widget(rt::send(e, "oBtnCalendar")); }
    // Destroys an entry with its side button's container (which does not go with the entry).
    void dropEntry(const rt::Value& e) {
        if (GtkWidget* b = sideButton(e)) gtk_widget_destroy(gtk_widget_get_parent(b));
        gtk_widget_destroy(widget(e));
        settle();
    }
    bool ownerModal() { return gtk_window_get_modal(GTK_WINDOW(widget(win))); }
    // Runs of the validation block without arguments (the popups' own runs; the entry's
    // focus-out passes the entry).
    long withoutArguments() { return std::count(validArgs.begin(), validArgs.end(), 0u); }

    std::vector<size_t> validArgs;
};

TEST_F(PopupTest, KeypadKeysTypeAtTheEndOfTheText) {
    Var v(rt::Value(12));
    rt::Value e = touchEntry(v);
    GtkWidget* dots = sideButton(e);
    ASSERT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(dots))), "...");
    EXPECT_EQ(rt::send(e, "nLeft").num(), 120);
    EXPECT_TRUE(rt::send(e, "oArrow").isNil());
    ASSERT_TRUE(showWindow());
    ASSERT_TRUE(focusOn(widget(e)));
    // The "..." button never keeps the focus.
    gtk_widget_grab_focus(dots);
    settle();
    EXPECT_TRUE(gtk_widget_has_focus(widget(e)));

    std::vector<std::string> seen;
    WhenShown w{&keypadWindowSlot(), [&](GtkWidget* popup) {
                    seen.emplace_back(rt::send(e, "GetText").text());  // emptied on opening
                    for (const char* k : {" 7 ", " . ", " 1 ", " . ", " 2 "}) pressKey(popup, k);
                    seen.emplace_back(rt::send(e, "GetText").text());
                    pressKey(popup, " RETRO. ");
                    seen.emplace_back(rt::send(e, "GetText").text());
                    pressKey(popup, " c ");
                    pressKey(popup, " RETRO. ");
                    seen.emplace_back(rt::send(e, "GetText").text());
                    pressKey(popup, " 4 ");
                    EXPECT_EQ(withoutArguments(), 0);  // not before it has closed
                    pressKey(popup, "E\nN\nT\nE\nR\n");
                }};
    whenShown(w);
    support::Deadline deadline(10000);
    clickButton(dots);
    ASSERT_TRUE(waitFor([&] { return w.ran && keypadWindowSlot().isNil(); }, 8000));
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"", "71.2", "71.", ""}));
    EXPECT_EQ(rt::send(e, "GetText").text(), "4");
    EXPECT_EQ(withoutArguments(), 1);  // once after closing, without arguments
    EXPECT_FALSE(ownerModal());

    // InsertKey on its own: blanks trimmed, the point moved to the end.
    rt::send(e, "SetText", {"  12 "});
    EXPECT_TRUE(rt::send(e, "InsertKey", {"7"}).logical());
    EXPECT_EQ(rt::send(e, "GetText").text(), "127");
    rt::send(e, "SetText", {"12.5"});
    rt::send(e, "InsertKey", {"."});
    EXPECT_EQ(rt::send(e, "GetText").text(), "125.");
}

TEST_F(PopupTest, KeypadLooks) {
    Var v(rt::Value(0));
    rt::Value e = touchEntry(v);
    ASSERT_TRUE(showWindow());
    std::vector<std::string> captions;
    WhenShown w{&keypadWindowSlot(), [&](GtkWidget* popup) {
                    EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(popup)));
                    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(popup)));
                    EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(popup)), GDK_WINDOW_TYPE_HINT_DIALOG);
                    for (GtkWidget* b : buttons(popup)) captions.push_back(gtk_button_get_label(GTK_BUTTON(b)));
                    auto bg = [](GtkWidget* b, GtkStateType s) {
                        GtkRcStyle* rc = gtk_widget_get_modifier_style(b);
                        return (rc->color_flags[s] & GTK_RC_BG) ? gdk_color_to_string(&rc->bg[s]) : g_strdup("");
                    };
                    struct Look {
                        const char* key;
                        const char* normal;
                        const char* lit;
                        bool ownFont;
                    } looks[] = {{" 7 ", "#3d3d9494f6f6", "#07071d1df6f6", true},
                                 {" c ", "#f6f688883d3d", "#f6f63a3a0707", true},
                                 {" . ", "#f6f688883d3d", "#f6f63a3a0707", true},
                                 {" RETRO. ", "#f6f688883d3d", "#f6f63a3a0707", false}};
                    for (const Look& l : looks) {
                        GtkWidget* b = keyButton(popup, l.key);
                        gchar* n = bg(b, GTK_STATE_NORMAL);
                        gchar* p = bg(b, GTK_STATE_PRELIGHT);
                        EXPECT_STREQ(n, l.normal) << l.key;
                        EXPECT_STREQ(p, l.lit) << l.key;
                        g_free(n);
                        g_free(p);
                        GtkRcStyle* rc = gtk_widget_get_modifier_style(b);
                        EXPECT_TRUE(rc->color_flags[GTK_STATE_NORMAL] & GTK_RC_FG) << l.key;
                        PangoFontDescription* font = gtk_widget_get_style(gtk_bin_get_child(GTK_BIN(b)))->font_desc;
                        bool bold15 = pango_font_description_get_weight(font) == PANGO_WEIGHT_BOLD &&
                                      pango_font_description_get_size(font) == 15 * PANGO_SCALE;
                        EXPECT_EQ(bold15, l.ownFont) << l.key;
                    }
                    int wd = 0, ht = 0;
                    gtk_widget_get_size_request(keyButton(popup, "E\nN\nT\nE\nR\n"), &wd, &ht);
                    EXPECT_EQ(wd, 20);
                    EXPECT_EQ(ht, 110);
                    escape(popup);
                }};
    whenShown(w);
    support::Deadline deadline(10000);
    clickButton(sideButton(e));
    ASSERT_TRUE(waitFor([&] { return w.ran && keypadWindowSlot().isNil(); }, 8000));
    EXPECT_EQ(captions, (std::vector<std::string>{" 7 ", " 4 ", " 1 ", " 0 ", " 8 ", " 5 ", " 2 ", " c ", " 9 ",
                                                  " 6 ", " 3 ", " . ", " RETRO. ", "E\nN\nT\nE\nR\n"}));
}

// The three ways of closing the keypad: each empties the slot and is followed by one run of the
// validation block; only losing the focus makes the owner window modal.
TEST_F(PopupTest, KeypadClosesThreeWaysAndOnlyTheFocusLossMakesTheOwnerModal) {
    enum Way { CloseKey, Escape, FocusLoss };
    for (Way way : {CloseKey, Escape, FocusLoss}) {
        SCOPED_TRACE(way);
        Var v(rt::Value(0));
        rt::Value e = touchEntry(v);
        validArgs.clear();
        gtk_window_set_modal(GTK_WINDOW(widget(win)), FALSE);
        ASSERT_TRUE(showWindow());
        bool modalWhileOpen = true;
        WhenShown w{&keypadWindowSlot(), [&](GtkWidget* popup) {
                        modalWhileOpen = ownerModal();
                        // A window manager gives the new window the focus; here the test does.
                        gtk_window_present(GTK_WINDOW(popup));
                        ASSERT_TRUE(waitFor([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(popup)) != FALSE; }));
                        if (way == CloseKey) pressKey(popup, "E\nN\nT\nE\nR\n");
                        if (way == Escape) escape(popup);
                        if (way == FocusLoss) gtk_window_present(GTK_WINDOW(widget(win)));
                    }};
        whenShown(w);
        support::Deadline deadline(10000);
        clickButton(sideButton(e));
        ASSERT_TRUE(waitFor([&] { return w.ran && keypadWindowSlot().isNil(); }, 8000));
        EXPECT_FALSE(modalWhileOpen);
        EXPECT_EQ(ownerModal(), way == FocusLoss);
        EXPECT_EQ(withoutArguments(), 1);
        dropEntry(e);
    }
    // The closers do nothing on an empty slot.
    EXPECT_TRUE(rt::call("TEST1", {rt::Value(), rt::Value(), rt::Value()}).logical());
    EXPECT_TRUE(rt::call("TEST", {rt::Value(), rt::Value(), rt::Value()}).logical());
}

// The keypad opens at x + 100 when GTK places it at x <= 110, else at x - 120; the calendar at
// x + 100 or x - 100, 13 and 110 pixels below.
TEST_F(PopupTest, PopupsOpenNearThePointer) {
    Var n(rt::Value(0)), d(rt::Value(rt::makeDate(2024, 3, 5)));
    rt::Value keypadEntry = touchEntry(n);
    rt::Value dateEntry = entry(d, {}, 20, 80);
    ASSERT_TRUE(showWindow());
    struct Case {
        int pointerX;
        bool keypad;
    } cases[] = {{40, true}, {700, true}, {40, false}, {700, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pointerX) + (c.keypad ? " keypad" : " calendar"));
        rt::Value& slot = c.keypad ? keypadWindowSlot() : calendarWindowSlot();
        warpPointer(c.pointerX, 400);
        int atX = 0, atY = 0, width = 0, height = 0;
        WhenShown w{&slot, [&](GtkWidget* popup) {
                        gdk_window_get_root_origin(popup->window, &atX, &atY);
                        gtk_window_get_size(GTK_WINDOW(popup), &width, &height);
                        escape(popup);
                    }};
        whenShown(w);
        support::Deadline deadline(10000);
        rt::send(c.keypad ? keypadEntry : dateEntry, c.keypad ? "VKeyBoard" : "ShowCalendar");
        ASSERT_TRUE(w.ran);
        // GTK centres the window on the pointer within the screen: the keypad while still
        // empty (a few pixels), the calendar with its calendar.
        int w0 = c.keypad ? 0 : width, h0 = c.keypad ? 0 : height;
        int x = std::clamp(c.pointerX - w0 / 2, 0, gdk_screen_width() - w0);
        int y = std::clamp(400 - h0 / 2, 0, gdk_screen_height() - h0);
        int left = x > 110 ? x - (c.keypad ? 120 : 100) : x + 100;
        int top = y + (c.keypad ? 13 : 110);
        EXPECT_NEAR(atX, left, c.keypad ? 8 : 1);
        EXPECT_NEAR(atY, top, c.keypad ? 8 : 1);
        settle();
    }
}

// The cell of a day of the shown month in the calendar's day grid, and a pointer click there.
void clickDay(GtkWidget* calendar, int day, bool twice) {
    GtkCalendar* cal = GTK_CALENDAR(calendar);
    int row = -1, col = -1;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            if (cal->day[r][c] == day && cal->day_month[r][c] == 1) row = r, col = c;
    ASSERT_GE(row, 0);
    // The day grid is the tallest of the calendar's own windows.
    GdkWindow* grid = nullptr;
    int gw = 0, gh = 0;
    for (GList* l = gdk_window_peek_children(calendar->window); l; l = l->next) {
        int w, h;
        gdk_drawable_get_size(GDK_DRAWABLE(l->data), &w, &h);
        if (h > gh) grid = GDK_WINDOW(l->data), gw = w, gh = h;
    }
    ASSERT_TRUE(grid);
    int gx = 0, gy = 0;
    gdk_window_get_position(grid, &gx, &gy);
    int x = gx + int((col + 0.5) * gw / 7), y = gy + int((row + 0.5) * gh / 6);
    EXPECT_TRUE(support::pointerClickAt(calendar, x, y, twice ? 2 : 1));
    settle();
}

// An entry at the bottom of the monitor: the popups, opened by pressing its side button, are
// moved up by what would overhang the monitor, so that the keypad's last row ("0 c .") and the
// calendar's last week are pressed with the pointer.
TEST_F(PopupTest, PopupsOfAnEntryAtTheMonitorsBottomLieOnIt) {
    Var n(rt::Value(0)), d(rt::Value(rt::makeDate(2024, 3, 5)));
    rt::Value keypadEntry = touchEntry(n, 20, 262);
    rt::Value dateEntry = entry(d, {}, 250, 262);
    GdkScreen* screen = gdk_screen_get_default();
    GdkRectangle mon;
    gdk_screen_get_monitor_geometry(screen, 0, &mon);
    // The window's bottom on the monitor's bottom; the entries at the window's bottom.
    gtk_window_move(GTK_WINDOW(widget(win)), mon.x + 200, mon.y + mon.height - 300);
    ASSERT_TRUE(showWindow());
    // The popup's window, once it has its full size, wholly on the monitor.
    auto onMonitor = [&](GtkWidget* popup) {
        int x = 0, y = 0, w = 0, h = 0;
        gdk_window_get_root_origin(popup->window, &x, &y);
        gdk_drawable_get_size(popup->window, &w, &h);
        GtkRequisition full;
        gtk_widget_size_request(popup, &full);
        return w == full.width && h == full.height && x >= mon.x && y >= mon.y && x + w <= mon.x + mon.width &&
               y + h <= mon.y + mon.height;
    };

    std::vector<std::string> typed;
    WhenShown keypad{&keypadWindowSlot(), [&](GtkWidget* popup) {
                         ASSERT_TRUE(waitFor([&] { return onMonitor(popup); }));
                         for (const char* key : {" 0 ", " . ", " c "}) {
                             pressKey(popup, key);
                             typed.push_back(std::string(rt::send(keypadEntry, "GetText").text()));
                         }
                         pressKey(popup, "E\nN\nT\nE\nR\n");
                     }};
    whenShown(keypad);
    support::Deadline deadline(20000);
    clickButton(sideButton(keypadEntry));
    ASSERT_TRUE(waitFor([&] { return keypad.ran && keypadWindowSlot().isNil(); }, 8000));
    EXPECT_EQ(typed, (std::vector<std::string>{"0", "0.", ""}));

    WhenShown calendar{&calendarWindowSlot(), [&](GtkWidget* popup) {
                           ASSERT_TRUE(waitFor([&] { return onMonitor(popup); }));
                           clickDay(widget(calendarSlot()), 31, true);  // the last week of March
                       }};
    whenShown(calendar);
    clickButton(sideButton(dateEntry));
    ASSERT_TRUE(waitFor([&] { return calendar.ran && calendarWindowSlot().isNil(); }, 8000));
    EXPECT_EQ((*d).date(), rt::makeDate(2024, 3, 31));
}

TEST_F(PopupTest, CalendarDoubleClickTakesTheDaySingleClickDoesNot) {
    Var d(rt::Value(rt::makeDate(2024, 3, 5)));
    rt::Value e = entry(d, {}, 20, 20);
    rt::send(e, "_bValid", {rt::newBlock([this](rt::Args& a) -> rt::Value {
                 validArgs.push_back(a.size());
                 return true;
             })});
    GtkWidget* button = sideButton(e);
    ASSERT_TRUE(GTK_IS_ARROW(widget(rt::send(e, "oArrow"))));
    EXPECT_EQ(rt::send(e, "nX").num(), 20 + 13);
    EXPECT_EQ(rt::send(e, "nY").num(), 41);
    ASSERT_TRUE(showWindow());
    rt::Value varAfterSingle;
    bool stillOpen = false;
    WhenShown w{&calendarWindowSlot(), [&](GtkWidget*) {
                    GtkWidget* cal = widget(calendarSlot());
                    guint y = 0, m = 0, day = 0;
                    gtk_calendar_get_date(GTK_CALENDAR(cal), &y, &m, &day);
                    EXPECT_EQ(y * 10000 + (m + 1) * 100 + day, 20240305u);
                    EXPECT_TRUE(GTK_CALENDAR(cal)->marked_date[4]);
                    clickDay(cal, 20, false);
                    varAfterSingle = *d;
                    stillOpen = !calendarWindowSlot().isNil();
                    clickDay(cal, 20, true);
                }};
    whenShown(w);
    support::Deadline deadline(10000);
    clickButton(button);
    ASSERT_TRUE(waitFor([&] { return w.ran && calendarWindowSlot().isNil(); }, 8000));
    settle();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(varAfterSingle.date(), rt::makeDate(2024, 3, 5));
    EXPECT_EQ((*d).date(), rt::makeDate(2024, 3, 20));
    EXPECT_EQ(rt::send(e, "GetText").text(), "20/03/2024");
    EXPECT_EQ(withoutArguments(), 1);
}

// Escape (and a focus loss) writes the variable's own date back, an empty date included, and
// the entry shows it again.
TEST_F(PopupTest, CalendarEscapeWritesTheOwnDateBack) {
    struct Case {
        rt::Date start;
        const char* shown;
    } cases[] = {{rt::makeDate(2024, 3, 5), "05/03/2024"}, {rt::Date{}, "  /  /    "}};
    for (const Case& c : cases) {
        Var d(rt::Value(c.start));
        rt::Value e = entry(d, EntryArgs().set(27, 100), 20, 20);
        rt::send(e, "_bLostFocus", {rt::newBlock([](rt::Args&) -> rt::Value { return {}; })});
        // The runs after the popup has closed (the calendar button's focus loss runs the
        // block too while it is open).
        int valid = 0;
        bool shown = false;
        rt::send(e, "_bValid", {rt::newBlock([&](rt::Args& a) -> rt::Value {
                     if (a.empty() && shown && calendarWindowSlot().isNil()) ++valid;
                     return true;
                 })});
        ASSERT_TRUE(showWindow());
        rt::send(e, "SetText", {"01/01/2000"});
        bool daySelected = true;
        WhenShown w{&calendarWindowSlot(), [&](GtkWidget* popup) {
                        shown = true;
                        GtkWidget* cal = widget(calendarSlot());
                        daySelected = GTK_CALENDAR(cal)->selected_day != 0;
                        if (!c.start.empty()) clickDay(cal, 20, false);
                        escape(popup);
                    }};
        whenShown(w);
        support::Deadline deadline(10000);
        clickButton(sideButton(e));
        ASSERT_TRUE(waitFor([&] { return w.ran && calendarWindowSlot().isNil(); }, 8000));
        settle();
        EXPECT_EQ(daySelected, !c.start.empty());
        EXPECT_EQ((*d).date(), c.start);
        EXPECT_EQ(rt::send(e, "GetText").text(), c.shown);
        EXPECT_EQ(valid, 1);
        dropEntry(e);
    }
}

// From the first calendar opening on, the calendar button's focus loss runs the entry's
// lost-focus block (with the entry) and its validation (without arguments).
TEST_F(PopupTest, CalendarButtonFocusLossRunsTheEntryBlocks) {
    Var d(rt::Value(rt::makeDate(2024, 3, 5))), t(rt::Value(""));
    rt::Value e = entry(d, {}, 20, 20);
    rt::Value other = entry(t, {}, 20, 120);
    std::vector<std::string> log;
    rt::send(e, "_bLostFocus", {rt::newBlock([&](rt::Args& a) -> rt::Value {
                 log.push_back(a.size() == 1 && a[0].same(e) ? "lost(entry)" : "lost(?)");
                 return {};
             })});
    rt::send(e, "_bValid", {rt::newBlock([&](rt::Args& a) -> rt::Value {
                 log.push_back("valid/" + std::to_string(a.size()));
                 return false;  // ignored: the button never keeps the focus
             })});
    ASSERT_TRUE(showWindow());
    if (calendarSlot().isNil()) {
        WhenShown w{&calendarWindowSlot(), [&](GtkWidget* popup) { escape(popup); }};
        whenShown(w);
        support::Deadline deadline(10000);
        rt::send(e, "ShowCalendar");
    }
    ASSERT_TRUE(showWindow());
    GtkWidget* button = sideButton(e);
    ASSERT_TRUE(focusOn(button));
    log.clear();
    ASSERT_TRUE(focusOn(widget(other)));
    EXPECT_EQ(log, (std::vector<std::string>{"lost(entry)", "valid/0"}));
}

}  // namespace
