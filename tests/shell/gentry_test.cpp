// GENTRY made by name and driven with real keys through the X server: the key filter of number,
// date and text entries, Enter and Tab with and without a completion list, Home and End, the
// focus-out that stores the text and validates, the focus-in hooks, the start text.
#include "gentry_driver.h"

#include "kit/pointers.h"
#include "rt/date.h"
#include "rt/text.h"
#include "support/recording_errors.h"

namespace {

using namespace entrytest;

// Reads a member by sending its name as a message to the object, the same way the tests send
// method names.
rt::Value get(const rt::Value& o, const char* member) { return rt::send(o, member); }

TEST_F(EntryTest, ClassByNameWithItsMembersInOrder) {
    for (const char* name : {"GENTRY", "gentry", "TEST", "Test", "TEST1", "test1"})
        EXPECT_TRUE(rt::hasFunction(name)) << name;
    // The class is found whatever the case of the name, and the object reports its class name as
    // GENTRY.
    rt::Value o = rt::call("GEntry");
    ASSERT_TRUE(o.isObject());
    EXPECT_EQ(o.object()->className(), "GENTRY");
    // Default member values straight after construction, before any widget or bound variable is
    // involved.
    EXPECT_EQ(get(o, "char_iso").text(), "ISO-8859-1");
    EXPECT_EQ(get(o, "cFormat").text(), "dd/mm/yyyy");
    EXPECT_EQ(get(o, "nSpin").num(), 1);
    EXPECT_FALSE(get(o, "touch").logical());
    EXPECT_FALSE(get(o, "lCompletion").logical());
    EXPECT_TRUE(get(o, "nMaxLength").isNil());
    // aKeyPad holds 13 pairs of a text and a number. at() counts from 1 here, since at(13) on a
    // size of 13 is the last pair.
    rt::Value pad = get(o, "aKeyPad");
    ASSERT_TRUE(pad.isArray());
    ASSERT_EQ(pad.array()->size(), 13u);
    EXPECT_EQ(pad.array()->at(1).array()->at(1).text(), "-");
    EXPECT_EQ(pad.array()->at(1).array()->at(2).num(), 65453);
    EXPECT_EQ(pad.array()->at(13).array()->at(1).text(), "9");
    EXPECT_EQ(pad.array()->at(13).array()->at(2).num(), 65465);
    // Each object has its own key list.
    pad.array()->at(1).array()->at(2) = 1;
    EXPECT_EQ(get(rt::call("GENTRY"), "aKeyPad").array()->at(1).array()->at(2).num(), 65453);
    // The entry's own members follow GWIDGET's, oGet first, nTop last.
    const rt::ClassRef& cls = o.object()->cls();
    // findMember gives a member's slot. oGet sits at kWidgetSlots, so the entry's members start
    // right after the widget slots, and nTop holds the final slot.
    EXPECT_EQ(size_t(cls->findMember("oGet")), size_t(kit::obj::kWidgetSlots));
    EXPECT_EQ(size_t(cls->findMember("nTop")), cls->memberCount() - 1);
    EXPECT_LT(cls->findMember("touch"), cls->findMember("aKeyPad"));
}

TEST_F(EntryTest, StartTextTrimmedNumberRightAlignedDateFormatPutBack) {
    // One bound variable of each kind (text, number, date) to check how each is first shown.
    Var text(rt::Value("abc   ")), number(rt::Value(12)), date(rt::Value(rt::makeDate(2024, 3, 5)));
    rt::Value e1 = entry(text), e2 = entry(number, {}, 10, 50), e3 = entry(date, {}, 10, 90);
    EXPECT_EQ(rt::send(e1, "GetText").text(), "abc");
    EXPECT_EQ(rt::send(e2, "GetText").text(), "12");
    // Only the number entry is right-aligned: 1.0 puts the text at the right edge and 0.0 at the
    // left.
    EXPECT_FLOAT_EQ(gtk_entry_get_alignment(GTK_ENTRY(widget(e2))), 1.0f);
    EXPECT_FLOAT_EQ(gtk_entry_get_alignment(GTK_ENTRY(widget(e1))), 0.0f);
    // The constructor shows the date in dd/mm/yyyy and puts the process format back.
    EXPECT_EQ(rt::send(e3, "GetText").text(), "05/03/2024");
    EXPECT_EQ(rt::dateFormat(), "yyyy-mm-dd");
    // The date entry's length limit equals the length of the ten-character "dd/mm/yyyy" text. A
    // text entry gets 0.
    EXPECT_EQ(get(e3, "nMaxLength").num(), 10);
    EXPECT_EQ(get(e1, "nMaxLength").num(), 0);
    // The cursor starts at the front after the start text is put in.
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(widget(e1))), 0);
    // The value setters the host's windows use.
    rt::send(e1, "SetValue", {"xyz"});
    EXPECT_EQ(rt::send(e1, "GetValue").text(), "xyz");
    // VarPut writes through the Get to the bound variable only. The widget keeps "12" until
    // Refresh redraws it.
    rt::send(get(e2, "oGet"), "VarPut", {40});
    EXPECT_EQ((*number).num(), 40);
    EXPECT_EQ(rt::send(e2, "GetText").text(), "12");  // VarPut leaves the text alone
    rt::send(e2, "Refresh");
    // Refresh shows the number padded to ten places, eight blanks and then "40", while the start
    // text was trimmed.
    EXPECT_EQ(rt::send(e2, "GetText").text(), "        40");  // not trimmed
    rt::send(e1, "Disable");
    EXPECT_FALSE(gtk_widget_get_sensitive(widget(e1)));
    rt::send(e1, "Enable");
    EXPECT_TRUE(gtk_widget_get_sensitive(widget(e1)));
}

TEST_F(EntryTest, PasswordFlagWidthAndPlacementInAFixedContainer) {
    Var v(rt::Value("secreto"));
    // Arguments 16, 27 and 28 are set: 16 as true turns the entry's visibility off, and 27 and 28
    // become the width and height request.
    rt::Value e = entry(v, EntryArgs().set(16, true).set(27, 120).set(28, 30), 40, 60);
    EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(widget(e))));
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget(e), &w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 30);
    EXPECT_EQ(gtk_widget_get_parent(widget(e)), widget(fixed));
    GValue x = G_VALUE_INIT;
    g_value_init(&x, G_TYPE_INT);
    // Reads the child's x position from the fixed container, which should equal the x passed to
    // entry().
    gtk_container_child_get_property(GTK_CONTAINER(widget(fixed)), widget(e), "x", &x);
    EXPECT_EQ(g_value_get_int(&x), 40);
    EXPECT_TRUE(get(e, "oParent").same(fixed));
    // A height alone applies too.
    Var v2(rt::Value("a"));
    // With only argument 28 set, the width stays at GTK's unset -1 and only the height applies.
    rt::Value e2 = entry(v2, EntryArgs().set(28, 33));
    gtk_widget_get_size_request(widget(e2), &w, &h);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, 33);
}

// One row of the key table: the bound value's type selects which key filter the entry uses.
struct KeyCase {
    char type;         // the bound value: C, N or D
    guint keyval;
    const char* after; // the text once the key was pressed into an empty entry
};

TEST_F(EntryTest, KeyFilterOfNumberDateAndTextEntries) {
    // Number entries drop the main keyboard's period, minus, comma and letters but take the
    // keypad's decimal, subtract, divide and digits. Date entries take only '/' and digits. Text
    // entries take everything.
    const KeyCase cases[] = {
        {'N', '5', "5"},           {'N', GDK_period, ""},     {'N', GDK_minus, ""},
        {'N', GDK_comma, ""},      {'N', 'a', ""},            {'N', GDK_KP_Decimal, "."},
        {'N', GDK_KP_Subtract, "-"}, {'N', GDK_KP_Divide, "/"}, {'N', GDK_KP_7, "7"},
        {'D', '/', "/"},           {'D', '3', "3"},           {'D', 'x', ""},
        {'D', GDK_period, ""},     {'C', 'x', "x"},           {'C', GDK_period, "."},
        {'C', GDK_KP_Decimal, "."},
    };
    ASSERT_TRUE(showWindow());
    for (const KeyCase& c : cases) {
        Var v(c.type == 'N' ? rt::Value(0) : c.type == 'D' ? rt::Value(rt::Date{}) : rt::Value(""));
        rt::Value e = entry(v);
        // The block returns nothing; as the date test below shows, only its presence matters.
        rt::Value lost = rt::newBlock([](rt::Args&) -> rt::Value { return {}; });
        rt::send(e, "_bLostFocus", {lost});  // lets an empty date entry go
        GtkWidget* w = widget(e);
        ASSERT_TRUE(focusOn(w));
        // Clears the start text (such as the number 0) so that the single key lands in an empty
        // entry.
        rt::send(e, "SetText", {""});
        key(w, c.keyval);
        EXPECT_EQ(rt::send(e, "GetText").text(), c.after) << c.type << " key " << c.keyval;
        // Each case's entry is destroyed before the next so that only the new entry is there to
        // take the keys.
        gtk_widget_destroy(w);
        settle(1);
    }
}

TEST_F(EntryTest, ShortcutsAreSwallowedInNumberEntriesOnly) {
    Var n(rt::Value(0)), t(rt::Value(""));
    rt::Value en = entry(n), et = entry(t, {}, 10, 50);
    ASSERT_TRUE(showWindow());
    // The clipboard is filled before any entry has focus, so the only paste is the one from
    // Ctrl+V.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "99", -1);
    settle();
    ASSERT_TRUE(focusOn(widget(et)));
    rt::send(et, "SetText", {""});
    key(widget(et), GDK_v, GDK_CONTROL_MASK);
    // Polled, because the pasted text reaches the entry only after the clipboard answers.
    EXPECT_TRUE(waitFor([&] { return rt::send(et, "GetText").text() == "99"; }));
    ASSERT_TRUE(focusOn(widget(en)));
    rt::send(en, "SetText", {""});
    key(widget(en), GDK_v, GDK_CONTROL_MASK);
    // A paste that must not happen cannot be waited for, so the test runs a fixed number of passes
    // and then checks that the entry is still empty.
    settle(10);
    EXPECT_EQ(rt::send(en, "GetText").text(), "");
}

TEST_F(EntryTest, EnterAndTabMoveTheFocusUnlessACompletionIsAttached) {
    Var a(rt::Value("")), b(rt::Value("")), c(rt::Value(""));
    rt::Value plain = entry(a);
    rt::Value next = entry(b, {}, 10, 50);
    rt::Value completing =
        entry(c, EntryArgs().set(4, rt::Value(rt::newArray({"uno", "dos", "doce"}))), 10, 90);
    ASSERT_TRUE(showWindow());
    EXPECT_TRUE(get(completing, "lCompletion").logical());
    GtkEntryCompletion* comp = gtk_entry_get_completion(GTK_ENTRY(widget(completing)));
    ASSERT_NE(comp, nullptr);
    GtkTreeModel* model = gtk_entry_completion_get_model(comp);
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 3);
    EXPECT_EQ(gtk_entry_completion_get_text_column(comp), 0);

    // Return, keypad Enter and Tab each move the focus from the first entry to the next. The focus
    // is put back on the first entry before every key.
    for (guint k : {guint(GDK_Return), guint(GDK_KP_Enter), guint(GDK_Tab)}) {
        ASSERT_TRUE(focusOn(widget(plain)));
        key(widget(plain), k);
        EXPECT_TRUE(gtk_widget_has_focus(widget(next))) << k;
    }
    // With a completion Enter is left to GTK: the focus stays.
    ASSERT_TRUE(focusOn(widget(completing)));
    key(widget(completing), GDK_Return);
    // The completing entry keeps the focus after Return.
    EXPECT_TRUE(gtk_widget_has_focus(widget(completing)));
}

TEST_F(EntryTest, HomeAndEndMoveTheGetAndTheCursor) {
    // The trailing blanks are trimmed, so the widget holds the three characters "abc".
    Var v(rt::Value("abc  "));
    rt::Value e = entry(v);
    ASSERT_TRUE(showWindow());
    ASSERT_TRUE(focusOn(widget(e)));
    key(widget(e), GDK_End);
    // End puts the Get's position at 4 and the widget cursor at 3: Get positions count from 1 and
    // GTK's from 0, both one past the last character.
    EXPECT_EQ(rt::send(get(e, "oGet"), "Pos").num(), 4);
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(widget(e))), 3);
    key(widget(e), GDK_Home);
    EXPECT_EQ(rt::send(get(e, "oGet"), "Pos").num(), 1);
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(widget(e))), 0);
    // A custom key block replaces the whole handling.
    int seen = 0;
    // Once _bKeyPress is set, the block gets the key instead of the entry's own handling.
    // Returning true means 'z' is never inserted, and argument 1 is the event pointer.
    rt::send(e, "_bKeyPress", {rt::newBlock([&](rt::Args& a) -> rt::Value {
                 ++seen;
                 EXPECT_TRUE(a.at(1).isPointer());
                 return true;
             })});
    key(widget(e), 'z');
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(rt::send(e, "GetText").text(), "abc");
}

TEST_F(EntryTest, FocusOutStoresTheTextAndRunsTheHooks) {
    Var text(rt::Value("abc   ")), number(rt::Value(12)), other(rt::Value(""));
    rt::Value et = entry(text), en = entry(number, {}, 10, 50), eo = entry(other, {}, 10, 90);
    std::vector<std::string> log;
    // Builds a hook block that logs its name followed by its first argument: "()" with none,
    // "(entry)" when it is the text entry, "(other)" otherwise.
    auto note = [&](std::string what) {
        return rt::newBlock([&log, what, et](rt::Args& a) -> rt::Value {
            log.push_back(what + (a.empty() ? "()" : a[0].same(et) ? "(entry)" : "(other)"));
            return true;
        });
    };
    rt::send(et, "_bLeave", {note("leave")});
    rt::send(et, "_bIntro", {note("intro")});
    rt::send(et, "_bLostFocus", {note("lost")});
    rt::send(et, "_bValid", {note("valid")});
    ASSERT_TRUE(showWindow());
    ASSERT_TRUE(focusOn(widget(et)));
    // On focus-in, _bLeave runs with the entry and then _bIntro runs with no arguments. No edit is
    // marked yet.
    EXPECT_EQ(log, (std::vector<std::string>{"leave(entry)", "intro()"}));
    EXPECT_FALSE(get(et, "edited").logical());
    ASSERT_TRUE(focusOn(widget(en)));
    // On focus-out, _bValid runs before _bLostFocus, each with the entry, and the trimmed text is
    // written back to the variable.
    EXPECT_EQ(log, (std::vector<std::string>{"leave(entry)", "intro()", "valid(entry)", "lost(entry)"}));
    EXPECT_EQ((*text).text(), "abc");  // the shorter text

    rt::send(en, "SetText", {"345.25"});
    // Moving the focus away from the number entry makes it store "345.25" as a number that keeps
    // its two decimals.
    ASSERT_TRUE(focusOn(widget(eo)));
    EXPECT_EQ((*number).num(), 345.25);
    EXPECT_EQ((*number).decimals(), 2);
}

TEST_F(EntryTest, ARejectedValueStaysInTheVariableAndKeepsTheFocus) {
    Var v(rt::Value(5)), w(rt::Value(""));
    int checks = 0;
    // Argument 3 is a validation block that rejects the text "7". It is given the entry object,
    // whose text it reads.
    rt::Value e = entry(v, EntryArgs().set(3, rt::newBlock([&](rt::Args& a) -> rt::Value {
        ++checks;
        return a.at(0).isObject() && rt::send(a.at(0), "GetText").text() != "7";
    })));
    rt::Value next = entry(w, {}, 10, 50);
    ASSERT_TRUE(showWindow());
    ASSERT_TRUE(focusOn(widget(e)));
    rt::send(e, "SetText", {"7"});
    key(widget(e), GDK_Tab);
    // Even a rejected value has already been stored in the variable when the focus is refused.
    EXPECT_EQ((*v).num(), 7);
    // Polled until the focus is back on the entry. The count allows the block to have run more
    // than once.
    EXPECT_TRUE(waitFor([&] { return gtk_widget_has_focus(widget(e)) != FALSE; }));
    EXPECT_GE(checks, 1);
    rt::send(e, "SetText", {"8"});
    key(widget(e), GDK_Tab);
    // "8" passes, so it is stored and Tab goes on to the next entry.
    EXPECT_EQ((*v).num(), 8);
    EXPECT_TRUE(gtk_widget_has_focus(widget(next)));
}

TEST_F(EntryTest, ADateEntryCannotBeLeftEmptyOrImpossibleWithoutALostFocusBlock) {
    struct Case {
        const char* typed;
        bool withLostFocus;
        bool leaves;
        rt::Date stored;
    } cases[] = {
        {"", false, false, {}},
        {"31/02/2024", false, false, {}},
        {"", true, true, {}},
        {"31/02/2024", true, true, {}},
        {"29/02/2024", false, true, rt::makeDate(2024, 2, 29)},
    };
    Var other(rt::Value(""));
    rt::Value next = entry(other, {}, 10, 50);
    ASSERT_TRUE(showWindow());
    for (const Case& c : cases) {
        Var d(rt::Value(rt::makeDate(2024, 1, 1)));
        rt::Value e = entry(d);
        if (c.withLostFocus) rt::send(e, "_bLostFocus", {rt::newBlock([](rt::Args&) -> rt::Value { return {}; })});
        gtk_widget_show(widget(e));
        ASSERT_TRUE(focusOn(widget(e)));
        // Outside a focused date entry the process format is yyyy-mm-dd, as the start-text test
        // shows.
        EXPECT_EQ(rt::dateFormat(), "dd/mm/yyyy");  // focus-in puts the entry's format in force
        rt::send(e, "SetText", {c.typed});
        key(widget(e), GDK_Tab);
        settle();
        EXPECT_EQ(gtk_widget_has_focus(widget(e)) == FALSE, c.leaves) << c.typed << " " << c.withLostFocus;
        EXPECT_EQ((*d).date(), c.stored) << c.typed;
        // Leave it by force before the next case.
        rt::send(e, "_bLostFocus", {rt::newBlock([](rt::Args&) -> rt::Value { return {}; })});
        rt::send(e, "_bValid", {rt::Value()});
        if (!c.leaves) {
            ASSERT_TRUE(focusOn(widget(next)));
        }
        gtk_widget_destroy(widget(e));
        settle(1);
    }
}

TEST_F(EntryTest, AnEntryFromAnInterfaceFile) {
    char dir[] = "/tmp/gentry_gladeXXXXXX";
    // mkdtemp replaces the XXXXXX so that the form file gets a fresh directory.
    ASSERT_TRUE(mkdtemp(dir));
    std::string file = std::string(dir) + "/form.glade";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    // A window holding a single entry with the id "campo".
    fputs("<?xml version=\"1.0\"?>\n<glade-interface>\n<widget class=\"GtkWindow\" id=\"ventana\">\n"
          "<child><widget class=\"GtkEntry\" id=\"campo\"/></child>\n</widget>\n</glade-interface>\n",
          f);
    fclose(f);
    rt::Value glade = make("GGLADE", {file});
    Var v(rt::Value("desde archivo"));
    // Arguments 1, 13, 14 and 16 are the variable's block, the widget id, the GGLADE object, and
    // the visibility flag from the password test, here false. The entry takes the file's widget
    // instead of making its own.
    rt::Value e = make("GENTRY", EntryArgs().set(1, v.block()).set(13, "campo").set(14, glade).set(16, false).a);
    EXPECT_EQ(widget(e), static_cast<GtkWidget*>(rt::send(glade, "GetWidget", {"campo"}).pointer()));
    EXPECT_EQ(rt::send(e, "GetText").text(), "desde archivo");
    // The file's window is the entry's top-level widget, so destroying it removes the entry as
    // well.
    gtk_widget_destroy(gtk_widget_get_toplevel(widget(e)));
    std::remove(file.c_str());
    rmdir(dir);
}

TEST_F(EntryTest, TheComboBoxEntryHasNoGetAndMovesTheFocusOnEnter) {
    // Without a Get every character goes in and Home and End are GTK's own.
    rt::Args args(3 + kit::obj::kTailArgs);
    // Argument 0 is the item list and argument 3 the fixed parent. The array is sized for three
    // leading arguments plus the kit's tail arguments.
    args[0] = rt::Value(rt::newArray({"uno", "dos"}));
    args[3] = fixed;
    rt::Value combo = make("GCOMBOBOXENTRY", args);
    Var v(rt::Value(""));
    rt::Value after = entry(v, {}, 10, 80);
    rt::Value inner = get(combo, "oEntry");
    ASSERT_EQ(inner.object()->className(), "GENTRY");
    ASSERT_TRUE(showWindow());
    ASSERT_TRUE(focusOn(widget(inner)));
    // "a.1" goes in whole, period and letter included, since no Get filters the combo's inner
    // entry.
    typeText(widget(inner), "a.1");
    key(widget(inner), GDK_End);
    EXPECT_EQ(rt::send(inner, "GetText").text(), "a.1");
    key(widget(inner), GDK_Home);
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(widget(inner))), 0);
    // Return moves the focus out of the inner entry and leaves its text as typed.
    key(widget(inner), GDK_Return);
    EXPECT_FALSE(gtk_widget_has_focus(widget(inner)));  // on to the combo's button
    EXPECT_EQ(rt::send(inner, "GetText").text(), "a.1");
    (void)after;
}

}  // namespace

namespace {

using namespace entrytest;

TEST_F(EntryTest, TheKeyFilterReadsOnlyAKeyEventTheKitGave) {
    Var v(rt::Value(""));
    rt::Value e = entry(v);
    GdkEvent* expose = gdk_event_new(GDK_EXPOSE);
    int outside = 0;
    // Three pointers that are not key events the kit gave out: a real event that is not a key, an
    // untagged pointer, and a pointer tagged as a path.
    const rt::Value notKeys[] = {
        rt::Value(static_cast<void*>(expose), kit::kEventPointer),  // an event, not a key
        rt::Value(static_cast<void*>(&outside)),                    // a pointer from elsewhere
        rt::Value(static_cast<void*>(&outside), kit::kPathPointer),
    };
    for (const rt::Value& p : notKeys) {
        // A recorder per pointer, so that each send is counted on its own.
        testsupport::RecordingErrors errors;
        rt::send(e, "OnKey_Press_event", {e, p});
        // Each rejected pointer raises exactly one error, with sub-code 3012.
        ASSERT_EQ(errors.errors.size(), 1u);
        EXPECT_EQ(errors.errors[0].subCode, 3012);
    }
    // The expose event is freed only after every send that carried it.
    gdk_event_free(expose);
    gtk_widget_destroy(widget(e));
}

}  // namespace
