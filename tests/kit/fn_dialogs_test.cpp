// The kit's message dialogs, information box, text conversions and Glade loading by name.
#include <gtk/gtk.h>
#include <glade/glade.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/fn_fixture.h"
#include "kit/kit.h"
#include "rt/error.h"
#include "support/glib_log.h"

namespace {

using kitfn::kitObject;
using kitfn::ptr;
using rt::Value;
using support::later;

using KitDialogFunctions = kitfn::KitFunctions;

std::string messageText(GtkWidget* d) {
    gchar* text = nullptr;
    g_object_get(d, "text", &text, nullptr);
    std::string s = text ? text : "";
    g_free(text);
    return s;
}

// Each check follows from one constructor argument: GTK_DIALOG_MODAL gives the modal flag, the
// parent becomes the transient-for window, and GTK_BUTTONS_YES_NO supplies a widget for
// GTK_RESPONSE_YES; the %s and %n in the text are there to show it is not used as a format.
TEST_F(KitDialogFunctions, MessageDialogIsMadeAsAsked) {
    GtkWidget* parent = window();
    Value d = call("GTK_MESSAGE_DIALOG_NEW", {kitObject(parent), int(GTK_DIALOG_MODAL), int(GTK_MESSAGE_QUESTION),
                                              int(GTK_BUTTONS_YES_NO), Value("\xbf" "Anular el ticket? 50%s %n")});
    ASSERT_TRUE(d.isPointer());
    auto* dialog = static_cast<GtkWidget*>(d.pointer());
    ASSERT_TRUE(GTK_IS_MESSAGE_DIALOG(dialog));
    // The text as it stands: ISO-8859-1 made UTF-8, no format directives.
    EXPECT_EQ(messageText(dialog), "\xc2\xbf" "Anular el ticket? 50%s %n");
    GtkMessageType type;
    g_object_get(dialog, "message-type", &type, nullptr);
    EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent));
    EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES), nullptr);
    // The constructor leaves the dialog hidden; showing it is left to GTK_DIALOG_RUN, as the next
    // test checks.
    EXPECT_FALSE(gtk_widget_get_visible(dialog));
    call("GTK_WIDGET_DESTROY", {d});

    // A nil parent, zero flags and a nil text are all accepted: argErrors stays 0 below, and the
    // text reads back as empty.
    Value plain = call("GTK_MESSAGE_DIALOG_NEW", {Value(), 0, int(GTK_MESSAGE_INFO), int(GTK_BUTTONS_OK), Value()});
    ASSERT_TRUE(plain.isPointer());
    EXPECT_EQ(messageText(static_cast<GtkWidget*>(plain.pointer())), "");
    call("GTK_WIDGET_DESTROY", {plain});
    EXPECT_EQ(argErrors(), 0u);
}

// For each case a timer fires 30 ms into GTK_DIALOG_RUN, records whether the dialog is shown and
// modal, then ends it one way; the run must return that case's response and leave no kit loop
// running.
TEST_F(KitDialogFunctions, DialogRunAnswersItsResponse) {
    struct Case {
        const char* what;
        std::function<void(GtkWidget*)> answer;
        int expected;
        bool destroyed;
    };
    const Case cases[] = {
        {"a response", [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_YES); }, GTK_RESPONSE_YES,
         false},
        {"the No button",
         [](GtkWidget* d) { gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_NO))); },
         GTK_RESPONSE_NO, false},
        {"closed by the window manager",
         [](GtkWidget* d) {
             // A delete event made by hand, as a window manager's close request arrives;
             // gdk_event_free releases the event's window, so the window is referenced first to
             // keep the count balanced.
             GdkEvent* e = gdk_event_new(GDK_DELETE);
             e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(d)));
             gtk_main_do_event(e);
             gdk_event_free(e);
         },
         GTK_RESPONSE_DELETE_EVENT, false},
        {"hidden", [](GtkWidget* d) { gtk_widget_hide(d); }, GTK_RESPONSE_NONE, false},
        {"destroyed", [](GtkWidget* d) { gtk_widget_destroy(d); }, GTK_RESPONSE_NONE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value d = call("GTK_MESSAGE_DIALOG_NEW", {Value(), 0, int(GTK_MESSAGE_QUESTION), int(GTK_BUTTONS_YES_NO),
                                                  Value("¿Seguro?")});
        auto* dialog = static_cast<GtkWidget*>(d.pointer());
        // The weak pointer nulls dialog when the widget is finalized, so the timer does not touch
        // a freed widget and the check below can tell whether the run destroyed it.
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
        bool wasShown = false;
        later(30, [&] {
            wasShown = dialog && gtk_widget_get_visible(dialog) && gtk_window_get_modal(GTK_WINDOW(dialog));
            c.answer(dialog);
        });
        support::Deadline deadline(3000);
        EXPECT_EQ(call("GTK_DIALOG_RUN", {d}).num(), c.expected);
        EXPECT_TRUE(wasShown);
        // Level 0 means the loop GTK_DIALOG_RUN entered has been left, whichever way the dialog
        // ended.
        EXPECT_EQ(kit::loopLevel(), 0);
        EXPECT_EQ(dialog == nullptr, c.destroyed);
        if (dialog) {
            // It stays, no longer modal, for the caller to destroy.
            EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
            call("GTK_WIDGET_DESTROY", {ptr(dialog)});
            EXPECT_EQ(dialog, nullptr);
        }
    }
    EXPECT_EQ(argErrors(), 0u);
}

// Run from a handler while a kit loop runs, the dialog's loop nests inside it and leaves only
// its own.
TEST_F(KitDialogFunctions, DialogRunNestsInARunningLoop) {
    // The first timer calls GTK_DIALOG_RUN from inside kit::runLoop, so the dialog's loop is the
    // second level; the second timer, firing while that inner loop runs, reads the level and
    // answers OK.
    Value d = call("GTK_MESSAGE_DIALOG_NEW", {Value(), 0, int(GTK_MESSAGE_INFO), int(GTK_BUTTONS_OK), Value("x")});
    Value response;
    int levelInside = 0;
    later(20, [&] {
        response = call("GTK_DIALOG_RUN", {d});
        // Reached only after the dialog's run has returned; it ends the runLoop started below, so
        // the test leaves with level 0.
        kit::quitLoop(1);
    });
    later(60, [&] {
        levelInside = kit::loopLevel();
        gtk_dialog_response(GTK_DIALOG(d.pointer()), GTK_RESPONSE_OK);
    });
    support::Deadline deadline(3000);
    kit::runLoop();
    EXPECT_EQ(levelInside, 2);
    EXPECT_EQ(response.num(), GTK_RESPONSE_OK);
    EXPECT_EQ(kit::loopLevel(), 0);
    call("GTK_WIDGET_DESTROY", {d});
}

// The program's quit while a dialog runs leaves its loop; the dialog stays for its owner.
TEST_F(KitDialogFunctions, QuitWhileADialogRuns) {
    Value d = call("GTK_MESSAGE_DIALOG_NEW", {Value(), 0, int(GTK_MESSAGE_INFO), int(GTK_BUTTONS_OK), Value("x")});
    // rt::quit raised from a timer makes GTK_DIALOG_RUN throw rt::Quit instead of returning a
    // response, and the dialog is not destroyed on the way out.
    later(30, [] { rt::quit(0); });
    support::Deadline deadline(3000);
    EXPECT_THROW(call("GTK_DIALOG_RUN", {d}), rt::Quit);
    EXPECT_EQ(kit::loopLevel(), 0);
    EXPECT_TRUE(GTK_IS_MESSAGE_DIALOG(d.pointer()));
    call("GTK_WIDGET_DESTROY", {d});
}

TEST_F(KitDialogFunctions, MsgInfoIsTheInformationBox) {
    std::vector<std::pair<std::string, std::string>> shown;
    // With a hook set, MSGINFO hands the title and text to it instead of showing a box: the title
    // defaults to Info, the second argument replaces it, and no argument at all gives Info with an
    // empty text.
    kit::setMessageHook([&](const std::string& title, const std::string& text) { shown.emplace_back(title, text); });
    call("MSGINFO", {Value("Ticket impreso")});
    call("MSGINFO", {Value("Sin papel"), Value("Impresora")});
    call("MSGINFO");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(shown, (std::vector<P>{P{"Info", "Ticket impreso"}, P{"Impresora", "Sin papel"}, P{"Info", ""}}));
    EXPECT_EQ(argErrors(), 0u);

    // A real box, closed by its OK button.
    kit::setMessageHook(nullptr);
    std::string title;
    later(30, [&] {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
                title = gtk_window_get_title(GTK_WINDOW(l->data));
                gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
            }
        }
        g_list_free(all);
    });
    support::Deadline deadline(3000);
    call("MSGINFO", {Value("Listo")});
    EXPECT_EQ(title, "Info");
}

// UTF_8 converts ISO-8859-1 text to UTF-8 but returns valid UTF-8 unchanged, and a NUL inside the
// text is kept (3 bytes in, 4 out); _UTF_8 goes the other way, returns text that is not UTF-8 as
// it is, and writes characters with no ISO-8859-1 form as a question mark.
TEST_F(KitDialogFunctions, TextConversions) {
    struct Case {
        const char* function;
        std::string in, out;
    };
    const Case cases[] = {
        {"UTF_8", "A\xf1o de la apuesta", "A\xc3\xb1o de la apuesta"},
        {"UTF_8", "\xbfQui\xe9n gan\xf3?", "\xc2\xbfQui\xc3\xa9n gan\xc3\xb3?"},
        {"UTF_8", "A\xc3\xb1o", "A\xc3\xb1o"},  // already UTF-8: as it is
        {"UTF_8", "", ""},
        {"UTF_8", std::string("a\0\xf1", 3), std::string("a\0\xc3\xb1", 4)},
        {"_UTF_8", "A\xc3\xb1o", "A\xf1o"},
        {"_UTF_8", "\xc2\xbfQui\xc3\xa9n gan\xc3\xb3?", "\xbfQui\xe9n gan\xf3?"},
        {"_UTF_8", "A\xf1o", "A\xf1o"},           // not UTF-8: already ISO-8859-1
        {"_UTF_8", "20 \xe2\x82\xac", "20 ?"},    // the euro sign is not in ISO-8859-1
        {"_UTF_8", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.in);
        EXPECT_EQ(call(c.function, {Value(c.in)}).text(), c.out);
    }
    // There and back.
    std::string latin = "Se\xf1or, \xa1gan\xf3 el n\xfamero!";
    // The second UTF_8 sees valid UTF-8 and changes nothing, so _UTF_8 restores the original bytes
    // exactly.
    EXPECT_EQ(call("_UTF_8", {call("UTF_8", {call("UTF_8", {Value(latin)})})}).text(), latin);
    EXPECT_EQ(argErrors(), 0u);
}

TEST_F(KitDialogFunctions, GladeFileLoadsAndItsWidgetsAreFound) {
    char tmpl[] = "/tmp/kitfn-glade-XXXXXX";
    // mkstemp only reserves a unique name; the descriptor is closed and the file rewritten by
    // g_file_set_contents.
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string file = tmpl;
    const char* xml = R"(<?xml version="1.0" standalone="no"?>
<!DOCTYPE glade-interface SYSTEM "http://glade.gnome.org/glade-2.0.dtd">
<glade-interface>
  <widget class="GtkWindow" id="winVentas">
    <property name="title">Ventas</property>
    <child>
      <widget class="GtkVBox" id="vbox1">
        <property name="visible">True</property>
        <child>
          <widget class="GtkLabel" id="lblTitulo">
            <property name="visible">True</property>
            <property name="label">Taquilla 12</property>
          </widget>
        </child>
        <child>
          <widget class="GtkButton" id="btnSalir">
            <property name="visible">True</property>
            <property name="label">Salir</property>
          </widget>
        </child>
      </widget>
    </child>
  </widget>
</glade-interface>
)";
    ASSERT_TRUE(g_file_set_contents(file.c_str(), xml, -1, nullptr));

    Value whole = call("GLADE_XML_NEW", {Value(file)});
    ASSERT_TRUE(whole.isPointer());
    auto* gx = static_cast<GladeXML*>(whole.pointer());
    ASSERT_TRUE(GLADE_IS_XML(gx));
    GtkWidget* label = glade_xml_get_widget(gx, "lblTitulo");
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Taquilla 12");
    GtkWidget* win = glade_xml_get_widget(gx, "winVentas");
    ASSERT_TRUE(GTK_IS_WINDOW(win));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(win)), "Ventas");
    // The widgets it built are real: the functions by name work on them.
    call("GTK_MISC_SET_ALIGNMENT", {ptr(label), 0.0, 0.0});
    gtk_widget_destroy(win);
    g_object_unref(gx);

    // Only the tree under a named root.
    Value part = call("GLADE_XML_NEW", {Value(file), Value("btnSalir"), Value()});
    ASSERT_TRUE(part.isPointer());
    auto* px = static_cast<GladeXML*>(part.pointer());
    EXPECT_TRUE(GTK_IS_BUTTON(glade_xml_get_widget(px, "btnSalir")));
    EXPECT_EQ(glade_xml_get_widget(px, "lblTitulo"), nullptr);
    gtk_widget_destroy(glade_xml_get_widget(px, "btnSalir"));
    g_object_unref(px);

    // An unreadable file gives nil rather than a pointer.
    EXPECT_TRUE(call("GLADE_XML_NEW", {Value(file + ".missing")}).isNil());
    // A root the file does not have gives no value, and libglade is not asked to build it.
    {
        // LoggedProblems gathers the GLib log messages raised in this scope; an empty list shows
        // that no warning came from building the missing root.
        support::LoggedProblems logged;
        EXPECT_TRUE(call("GLADE_XML_NEW", {Value(file), Value("btnNoExiste")}).isNil());
        EXPECT_TRUE(logged.messages.empty()) << logged.messages.front();
    }
    // The temporary file is removed by hand; nothing else deletes it.
    unlink(file.c_str());
    EXPECT_EQ(argErrors(), 0u);
}

}  // namespace
