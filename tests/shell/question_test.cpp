// The question box: buttons in caption order answering their positions, the answer kept for a
// box closed without a button, markup on and off, the buttons held by name while the box waits,
// and a second question asked while one waits.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "kit/obj.h"
#include "rt/registry.h"
#include "shell/module_windows.h"
#include "support/gui_fixture.h"
#include "support/operator_input.h"

namespace {

struct QuestionTest : support::GuiTest {
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        shell::resetQuestionState();
    }
};

GtkWidget* currentWindow() { return kit::obj::widgetOf(shell::currentQuestion()); }

using support::widgetsOf;

// The title bar's close button, as the window manager sends it.
void closeByTitleBar(GtkWidget* win) {
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(win->window));
    ev->any.send_event = TRUE;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

rt::Value captions(std::vector<std::string> texts) {
    auto a = rt::newArray();
    for (auto& t : texts) a->add(rt::Value(t));
    return rt::Value(a);
}

// Runs `action` inside the question's loop once the box is shown.
void whenShown(std::function<void(GtkWidget*)> action) {
    support::later(50, [action] {
        GtkWidget* w = currentWindow();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(gtk_widget_get_visible(w));
        action(w);
    });
}

TEST_F(QuestionTest, ThreeButtonsInCaptionOrderAnswerTheirPositions) {
    for (int press = 1; press <= 3; ++press) {
        support::Deadline deadline(5000);
        whenShown([press](GtkWidget* w) {
            std::vector<GtkWidget*> buttons = widgetsOf(w, GTK_TYPE_BUTTON);
            ASSERT_EQ(buttons.size(), 3u);
            const char* expected[] = {"_Si", "_No", "_Tal vez"};
            for (int i = 0; i < 3; ++i) {
                EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(buttons[i])), expected[i]);
                EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(buttons[i])));
                // Each button is the variable oBtnQuestion<i> while the box waits.
                rt::Value held = rt::readPublic("oBtnQuestion" + std::to_string(i + 1));
                EXPECT_EQ(kit::obj::widgetOf(held), buttons[i]);
                EXPECT_EQ(rt::send(held, "Cargo").text(), std::to_string(i + 1));
                GdkColor normal = gtk_widget_get_modifier_style(buttons[i])->bg[GTK_STATE_NORMAL];
                EXPECT_EQ(normal.red >> 8, 0xCC);
                EXPECT_EQ(normal.blue >> 8, 0xF8);
            }
            // Left to right in the row.
            EXPECT_LT(buttons[0]->allocation.x, buttons[1]->allocation.x);
            EXPECT_LT(buttons[1]->allocation.x, buttons[2]->allocation.x);
            EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(w)), GDK_WINDOW_TYPE_HINT_DIALOG);
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(w)));
            EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(w)));
            EXPECT_TRUE(support::pointerClick(buttons[press - 1]));
        });
        rt::Value answer =
            rt::call("MSGQUESTION", {rt::Value("¿Seguro?"), captions({"_Si", "_No", "_Tal vez"})});
        EXPECT_EQ(answer.num(), press);
        EXPECT_EQ(shell::currentQuestion().isNil(), true);
        EXPECT_FALSE(rt::hasPublic("oBtnQuestion1")) << "the buttons' names go with the box";
    }
}

TEST_F(QuestionTest, ClosedWithoutAButtonReturnsThePreviousAnswer) {
    support::Deadline deadline(5000);
    // The first question of the run closed by its title bar: nothing.
    whenShown([](GtkWidget* w) {
        EXPECT_TRUE(widgetsOf(w, GTK_TYPE_BUTTON).empty());
        closeByTitleBar(w);
    });
    EXPECT_TRUE(rt::call("MSGQUESTION", {rt::Value("Sin botones"), captions({})}).isNil());

    whenShown([](GtkWidget* w) { EXPECT_TRUE(support::pointerClick(widgetsOf(w, GTK_TYPE_BUTTON)[1])); });
    EXPECT_EQ(rt::call("MSGQUESTION", {rt::Value("Dos"), captions({"A", "B"})}).num(), 2);

    whenShown([](GtkWidget* w) { closeByTitleBar(w); });
    EXPECT_EQ(rt::call("MSGQUESTION", {rt::Value("Sin botones"), captions({})}).num(), 2);
}

TEST_F(QuestionTest, MarkupFlagDecidesHowTheTextShows) {
    struct Case {
        bool markup;
        const char* shown;
        bool bold;
        bool font14;
    } cases[] = {{true, "Hola mundo", true, false}, {false, "Hola <b>mundo</b>", false, true}};
    for (const auto& c : cases) {
        support::Deadline deadline(5000);
        whenShown([c](GtkWidget* w) {
            GtkWidget* label = widgetsOf(w, GTK_TYPE_LABEL).front();
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), c.shown);
            PangoAttrList* attrs = pango_layout_get_attributes(gtk_label_get_layout(GTK_LABEL(label)));
            EXPECT_EQ(attrs != nullptr, c.bold);
            PangoFontDescription* font = gtk_widget_get_modifier_style(label)->font_desc;
            EXPECT_EQ(font != nullptr, c.font14);
            if (font) {
                EXPECT_EQ(pango_font_description_get_size(font), 14 * PANGO_SCALE);
                EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
            }
            closeByTitleBar(w);
        });
        rt::call("MSGQUESTION", {rt::Value("Hola <b>mundo</b>"), captions({}), rt::Value(c.markup)});
    }
}

TEST_F(QuestionTest, ASecondQuestionOpensAboveTheFirstAndEachAnswersItsOwn) {
    support::Deadline deadline(8000);
    rt::Value inner;
    GtkWidget* first = nullptr;
    whenShown([&](GtkWidget* w) {
        first = w;
        // Module code that runs during the question (a timer) asks another one.
        support::later(50, [&] {
            GtkWidget* second = currentWindow();
            EXPECT_NE(second, first);
            EXPECT_EQ(rt::send(rt::readPublic("oBtnQuestion1"), "GetText").text(), "Interior");
            EXPECT_TRUE(support::pointerClick(widgetsOf(second, GTK_TYPE_BUTTON)[0]));
        });
        inner = rt::call("MSGQUESTION", {rt::Value("Otra"), captions({"Interior"})});
        // The first box is the current one again, its buttons back under their names.
        EXPECT_EQ(currentWindow(), first);
        EXPECT_EQ(rt::send(rt::readPublic("oBtnQuestion2"), "GetText").text(), "Dos");
        EXPECT_TRUE(support::pointerClick(widgetsOf(first, GTK_TYPE_BUTTON)[1]));
    });
    rt::Value outer = rt::call("MSGQUESTION", {rt::Value("Primera"), captions({"Uno", "Dos"})});
    EXPECT_EQ(inner.num(), 1);
    EXPECT_EQ(outer.num(), 2);
    EXPECT_TRUE(shell::currentQuestion().isNil());
}

}  // namespace
