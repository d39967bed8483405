// The stop and information boxes, and the hook that captures them in tests.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "kit/kit.h"
#include "rt/error.h"
#include "support/gui_fixture.h"

namespace {

using KitMessageBox = support::GuiTest;
using support::later;

// What readAndPressOk read from the open box, compared field by field with each case.
struct Shown {
    std::string title, text;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    bool modal = false;
};

// Returns the last visible message dialog among the toplevels, or null. A hidden or destroyed box
// therefore counts as gone.
GtkWidget* findMessageDialog() {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* l = all; l; l = l->next) {
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
    }
    g_list_free(all);
    return found;
}

// Reads the open box, then presses its OK button.
void readAndPressOk(Shown& shown) {
    GtkWidget* d = findMessageDialog();
    // An ASSERT here only returns from this function, so the box is left open and the wait in the
    // test goes on.
    ASSERT_NE(d, nullptr);
    shown.title = gtk_window_get_title(GTK_WINDOW(d));
    gchar* text = nullptr;
    // The message type is read straight into the struct's enum field.
    g_object_get(d, "text", &text, "message-type", &shown.type, nullptr);
    shown.text = text ? text : "";
    g_free(text);
    shown.modal = gtk_window_get_modal(GTK_WINDOW(d));
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    ASSERT_NE(ok, nullptr);
    // Pressing OK is what lets the blocked box call return.
    gtk_button_clicked(GTK_BUTTON(ok));
}

TEST_F(KitMessageBox, BoxesReturnWhenOkIsPressed) {
    struct Case {
        std::function<void()> show;
        std::string title, text;
        GtkMessageType type;
    };
    std::vector<Case> cases = {
        {[] { kit::stopBox("Error de conexion"); }, "Stop", "Error de conexion", GTK_MESSAGE_ERROR},
        {[] { kit::stopBox("x", "Aviso"); }, "Aviso", "x", GTK_MESSAGE_ERROR},
        {[] { kit::infoBox("Listo"); }, "Info", "Listo", GTK_MESSAGE_INFO},
        // A text that is not UTF-8 is shown as ISO-8859-1.
        {[] { kit::infoBox("conexi\xf3n"); }, "Info", "conexi\xc3\xb3n", GTK_MESSAGE_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Shown shown;
        // The box call blocks in its own loop, so the reading is put on a timer before the call is
        // made, and it runs inside that loop.
        later(20, [&] { readAndPressOk(shown); });
        support::Deadline deadline(3000);
        c.show();
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.text, c.text);
        EXPECT_EQ(shown.type, c.type);
        EXPECT_TRUE(shown.modal);
        // After the call returns, no visible box is left and no nested loop is still running.
        EXPECT_EQ(findMessageDialog(), nullptr);
        EXPECT_EQ(kit::loopLevel(), 0);
    }
}

// The program's quit from a timer while a box is open leaves the box and takes it away.
TEST_F(KitMessageBox, QuitWhileABoxIsOpenClosesIt) {
    later(20, [] { rt::quit(0); });
    // The quit thrown by the timer comes out of stopBox, and the box is gone.
    EXPECT_THROW(kit::stopBox("waiting"), rt::Quit);
    EXPECT_EQ(findMessageDialog(), nullptr);
}

TEST_F(KitMessageBox, HookCapturesBoxesInsteadOfShowingThem) {
    std::vector<std::pair<std::string, std::string>> seen;
    // With a hook set, each box hands its title and text to the hook and shows nothing. A quit
    // thrown from the hook ends the box call with that exception. The default titles here are
    // "Stop" and "Info".
    kit::setMessageHook([&](const std::string& title, const std::string& text) {
        seen.emplace_back(title, text);
        if (text == "fin") rt::quit(1);
    });
    kit::stopBox("uno");
    kit::infoBox("dos", "Titulo");
    EXPECT_THROW(kit::stopBox("fin"), rt::Quit);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"Stop", "uno"}, {"Titulo", "dos"}, {"Stop", "fin"}}));
    // Even the box that ended in a quit never reached the screen.
    EXPECT_EQ(findMessageDialog(), nullptr);
}

}  // namespace
