// The error window under a real display: its make-up, its answers to the runtime, the saved
// log and the quiet errors that never show it.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "error_window_driver.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/errorsys.h"
#include "shell/errwin.h"
#include "support/gui_fixture.h"

namespace {

using rt::Value;
using errtest::OnErrorWindow;

// Fixture for every test here: the GUI set up by GuiTest, the surface registered, then ERRORSYS
// called, with the runtime's net-error flag cleared before and after each test.
struct ErrorWindowTest : support::GuiTest {
    Value savedBlock;
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        // The block read before ERRORSYS runs is put back in TearDown, so whatever ERRORSYS
        // installs is undone after each test; the net-error flag is cleared on both sides because
        // the quiet-errors test sets it.
        savedBlock = rt::errorBlock();
        rt::call("ERRORSYS");
        rt::setNetErr(false);
    }
    void TearDown() override {
        rt::setErrorBlock(savedBlock);
        rt::setNetErr(false);
        support::GuiTest::TearDown();
    }
};

// Builds a write error with fixed codes and file so that only the three permissions vary between
// cases; subCode 2013 is what the shown description reports as "BASE/2013".
rt::ErrorSpec failure(bool canRetry, bool canDefault, bool canSubstitute = false) {
    rt::ErrorSpec s;
    s.genCode = rt::EG_WRITE;
    s.subCode = 2013;
    s.description = "Write error";
    s.filename = "ventas.dbf";
    s.canRetry = canRetry;
    s.canDefault = canDefault;
    s.canSubstitute = canSubstitute;
    return s;
}

// Checks that _Entry appears only when retry is allowed and _Default only when a default is
// allowed, while _QUIT and _Save error.log appear in all four cases.
TEST_F(ErrorWindowTest, ButtonsFollowWhatTheErrorAllows) {
    struct Case {
        bool retry, def;
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        {true, true, {"_QUIT", "_Entry", "_Default", "_Save error.log"}},
        {true, false, {"_QUIT", "_Entry", "_Save error.log"}},
        {false, true, {"_QUIT", "_Default", "_Save error.log"}},
        {false, false, {"_QUIT", "_Save error.log"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        // The driver's callback gets the window while showErrorWindow waits; destroying it
        // unanswered ends the wait, and each case expects showErrorWindow's false result for that.
        OnErrorWindow drive([&](GtkWidget* w) {
            seen = errtest::buttonCaptions(w);
            gtk_widget_destroy(w);
        });
        EXPECT_FALSE(shell::showErrorWindow(rt::makeError(failure(c.retry, c.def)), "log"));
        // Streaming the two flags names the failing row, for example "10" for retry without
        // default.
        EXPECT_EQ(seen, c.captions) << c.retry << c.def;
    }
}

// Checks which Outcome each answer gives back to raise. A title-bar close yields Default where a
// default is allowed; with only a substitute allowed, it yields Substitute holding logical false.
TEST_F(ErrorWindowTest, AnswersReachTheFailedOperation) {
    using K = rt::Outcome::Kind;
    struct Case {
        const char* what;
        rt::ErrorSpec spec;
        std::function<void(GtkWidget*)> act;
        K kind;
    };
    const Case cases[] = {
        {"_Entry retries", failure(true, true), [](GtkWidget* w) { errtest::click(w, "_Entry"); },
         K::Retry},
        {"_Default abandons", failure(true, true),
         [](GtkWidget* w) { errtest::click(w, "_Default"); }, K::Default},
        {"title-bar close with default allowed", failure(true, true), errtest::closeByTitleBar,
         K::Default},
        {"title-bar close gives false as the substitute", failure(false, false, true),
         errtest::closeByTitleBar, K::Substitute},
    };
    for (const auto& c : cases) {
        bool stayedAfterEscape = false;
        OnErrorWindow drive([&](GtkWidget* w) {
            // Escape is pressed first in every case, and the window must still be the one found
            // afterwards, so Escape never counts as an answer.
            errtest::pressKey(w, GDK_Escape);
            stayedAfterEscape = errtest::findErrorWindow() == w;
            c.act(w);
        });
        // raise does not return until the driver has acted on the window, so o holds the answer
        // that was clicked or the close.
        rt::Outcome o = rt::raise(c.spec);
        EXPECT_TRUE(drive.ran()) << c.what;
        EXPECT_TRUE(stayedAfterEscape) << c.what;
        EXPECT_EQ(o.kind, c.kind) << c.what;
        if (c.kind == K::Substitute) {
            EXPECT_TRUE(o.value.isLogical() && !o.value.logical());
        }
        // The window must be gone after each answer, or the next case's lookup could find a stale
        // one.
        EXPECT_EQ(errtest::findErrorWindow(), nullptr) << c.what;
    }
}

TEST_F(ErrorWindowTest, ShowsTheDescriptionLiterallyAndTheLogInAnEditableView) {
    // The description carries markup characters and an ampersand, which the label must show as
    // literal text rather than as formatting.
    rt::ErrorSpec s = failure(false, true);
    s.description = "<b>bold</b> & co";
    s.filename = "ventas.prg";
    std::string label, viewText, expanderLabel, saveFont;
    bool expanded = true, editable = false, modal = false, saveColours = false;
    int left = 0, right = 0, width = 0, height = 0;
    OnErrorWindow drive([&](GtkWidget* w) {
        label = gtk_label_get_text(GTK_LABEL(errtest::widgetsOf(w, GTK_TYPE_LABEL).front()));
        GtkWidget* exp = errtest::widgetsOf(w, GTK_TYPE_EXPANDER).front();
        expanded = gtk_expander_get_expanded(GTK_EXPANDER(exp));
        expanderLabel = gtk_label_get_text(GTK_LABEL(gtk_expander_get_label_widget(GTK_EXPANDER(exp))));
        GtkWidget* view = errtest::widgetsOf(w, GTK_TYPE_TEXT_VIEW).front();
        editable = gtk_text_view_get_editable(GTK_TEXT_VIEW(view));
        left = gtk_text_view_get_left_margin(GTK_TEXT_VIEW(view));
        right = gtk_text_view_get_right_margin(GTK_TEXT_VIEW(view));
        // The 400 by 400 size is requested on the view's parent, not on the text view itself.
        gtk_widget_get_size_request(gtk_widget_get_parent(view), &width, &height);
        viewText = errtest::viewText(w);
        modal = gtk_window_get_modal(GTK_WINDOW(w));
        GtkWidget* save = errtest::button(w, "_Save error.log");
        GtkWidget* caption = gtk_bin_get_child(GTK_BIN(save));
        gchar* font = pango_font_description_to_string(gtk_widget_get_style(caption)->font_desc);
        saveFont = font;
        g_free(font);
        // The save button's look is checked in two parts: the button's background is red, and
        // yellow when lit; its caption label is white, and red when lit.
        GdkColor red, yellow, white;
        gdk_color_parse("red", &red);
        gdk_color_parse("yellow", &yellow);
        gdk_color_parse("white", &white);
        GtkStyle* bs = gtk_widget_get_style(save);
        GtkStyle* cs = gtk_widget_get_style(caption);
        saveColours = gdk_color_equal(&bs->bg[GTK_STATE_NORMAL], &red) &&
                      gdk_color_equal(&bs->bg[GTK_STATE_PRELIGHT], &yellow) &&
                      gdk_color_equal(&cs->fg[GTK_STATE_NORMAL], &white) &&
                      gdk_color_equal(&cs->fg[GTK_STATE_PRELIGHT], &red);
        errtest::click(w, "_Default");
    });
    // The log is passed as ISO-8859-1 bytes with CR LF; the view must show it re-encoded as UTF-8
    // with the CR LF kept.
    shell::showErrorWindow(rt::makeError(s), "Caf\xE9\r\n");
    std::erase(label, '\r');  // the label shows the markup's CR LF as a line break
    EXPECT_EQ(label, "Error Description:\nError BASE/2013  <b>bold</b> & co: ventas.asm\n");
    EXPECT_EQ(expanderLabel, "Pulse for view  details!");
    EXPECT_FALSE(expanded);
    EXPECT_TRUE(editable);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(right, 20);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 400);
    EXPECT_TRUE(modal);
    EXPECT_EQ(saveFont, "Sans Bold Italic 13");
    EXPECT_TRUE(saveColours);
    EXPECT_EQ(viewText, "Caf\xC3\xA9\r\n");  // ISO-8859-1 shown as UTF-8
}

// Checks that a second error raised while the first window waits gets its own window and answer,
// and that the first window stays open meanwhile.
TEST_F(ErrorWindowTest, AnErrorWhileTheWindowWaitsGetsAWindowAndAnswerOfItsOwn) {
    // A program timer fails while the first window waits; its window opens over the first,
    // is answered, and the first one then answers its own error.
    struct Script {
        // step 0 waits for the first window, 1 means the inner raise is scheduled, and 2 means the
        // inner window has been answered.
        int step = 0;
        GtkWidget* first = nullptr;
        bool firstShownMeanwhile = false;
        bool innerDone = false;
        rt::Outcome inner{rt::Outcome::Default, {}};
    } sc;
    // Polls every 5 ms and returns TRUE to keep polling; it removes itself only by returning FALSE
    // after answering the first window.
    guint id = g_timeout_add(5, +[](gpointer p) -> gboolean {
        auto& sc = *static_cast<Script*>(p);
        if (sc.step == 0 && (sc.first = errtest::findErrorWindow())) {
            sc.step = 1;
            // The inner raise runs from a timeout of its own. If it ran inside the polling
            // callback, that callback would block in raise, and GLib does not dispatch a source
            // again while it is still being dispatched, so the polling would stop.
            g_timeout_add(1, +[](gpointer p) -> gboolean {
                kit::guard([&] {
                    auto& sc = *static_cast<Script*>(p);
                    sc.inner = rt::raise(failure(true, false));
                    sc.innerDone = true;
                });
                return FALSE;
            }, &sc);
        } else if (GtkWidget* second = sc.step == 1 ? errtest::findErrorWindow(sc.first) : nullptr) {
            sc.step = 2;
            sc.firstShownMeanwhile = errtest::findErrorWindow(second) == sc.first;
            errtest::click(second, "_Entry");
        } else if (sc.step == 2 && sc.innerDone) {
            errtest::click(sc.first, "_Default");
            return FALSE;
        }
        return TRUE;
    }, &sc);
    rt::Outcome outer = rt::raise(failure(false, true));
    // Reaching step 2 means the timer removed itself. Otherwise it still holds a pointer to sc, a
    // local, and must be removed before sc goes out of scope.
    if (sc.step != 2) g_source_remove(id);
    EXPECT_TRUE(sc.firstShownMeanwhile);
    EXPECT_TRUE(sc.innerDone);
    EXPECT_EQ(sc.inner.kind, rt::Outcome::Retry);
    EXPECT_EQ(outer.kind, rt::Outcome::Default);
    EXPECT_EQ(errtest::findErrorWindow(), nullptr);
}

// Runs the test in a directory of its own, where error.log is written.
struct TempDirTest : ErrorWindowTest {
    std::filesystem::path dir, previous;
    void SetUp() override {
        ErrorWindowTest::SetUp();
        previous = std::filesystem::current_path();
        // mkdtemp rewrites the XXXXXX in place, which is why the template is a writable array and
        // not a literal.
        char tmpl[] = "/tmp/errlog-XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // The old working directory is restored before remove_all, so the directory being deleted
        // is not the current one.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        ErrorWindowTest::TearDown();
    }
    // Read in binary, so CR LF pairs and the trailing 0x1A byte come back exactly as written.
    static std::string fileBytes() {
        std::ifstream in("error.log", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(TempDirTest, SavesWhatTheViewHoldsEditsIncludedWholeEachTime) {
    // A longer file already in place: the exact match below proves the save truncates it rather
    // than overwriting only its start.
    std::ofstream("error.log") << "an older and much longer file that must not survive";
    std::string first, second;
    OnErrorWindow drive([&](GtkWidget* w) {
        GtkWidget* view = errtest::widgetsOf(w, GTK_TYPE_TEXT_VIEW).front();
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(b, &end);
        // Typed in the view: a line ended by Enter alone, which the file gets as CR LF.
        gtk_text_buffer_insert(b, &end, "nota: se reinici\xC3\xB3\n", -1);
        errtest::click(w, "_Save error.log");
        first = fileBytes();
        errtest::click(w, "_Save error.log");
        second = fileBytes();
        EXPECT_EQ(errtest::findErrorWindow(), w);  // saving leaves the window open
        errtest::click(w, "_Default");
    });
    shell::showErrorWindow(rt::makeError(failure(false, true)), "Se\xF1or\r\nStack\r\n");
    // The saved file holds the view's text: the Latin-1 log re-encoded as UTF-8, the typed line
    // ended by CR LF, and a final 0x1A byte.
    EXPECT_EQ(first, "Se\xC3\xB1or\r\nStack\r\nnota: se reinici\xC3\xB3\r\n\x1A");
    // A second save gives identical bytes, so each save rewrites the whole file rather than
    // appending to it.
    EXPECT_EQ(second, first);
}

// Valid UTF-8 in the log is kept as is, while other bytes are read as Latin-1; both cases must
// save the same UTF-8 bytes.
TEST_F(TempDirTest, LogTextInUtf8IsShownAndSavedAsItIsOtherBytesAsLatin1) {
    // A log naming a model of the host's own table (UTF-8) must not come out double-encoded.
    const struct {
        const char* log;
        const char* saved;
    } cases[] = {
        {"Gen\xC3\xA9rica s\xC3\xB3lo texto\r\n", "Gen\xC3\xA9rica s\xC3\xB3lo texto\r\n\x1A"},
        {"Gen\xE9rica s\xF3lo texto\r\n", "Gen\xC3\xA9rica s\xC3\xB3lo texto\r\n\x1A"},
    };
    for (const auto& c : cases) {
        OnErrorWindow drive([&](GtkWidget* w) {
            errtest::click(w, "_Save error.log");
            errtest::click(w, "_Default");
        });
        shell::showErrorWindow(rt::makeError(failure(false, true)), c.log);
        EXPECT_TRUE(drive.ran());
        EXPECT_EQ(fileBytes(), c.saved) << c.log;
    }
}

// A description and an argument holding CR LF and the log's own line forms: the shown report
// and the saved file keep one line per value.
TEST_F(TempDirTest, LineBreaksInsideValuesStartNoLineOfTheShownOrSavedLog) {
    rt::ErrorSpec s = failure(false, true);
    s.description = "Write error\r\nCalled from FORGED->LINE(1)";
    s.args = rt::newArray({Value("x\r\n   Error description:FORGED\nCalled from FORGED->LINE(2)")});
    std::string viewText;
    OnErrorWindow drive([&](GtkWidget* w) {
        viewText = errtest::viewText(w);
        errtest::click(w, "_Save error.log");
        errtest::click(w, "_Default");
    });
    EXPECT_EQ(rt::raise(s).kind, rt::Outcome::Default);
    ASSERT_TRUE(drive.ran());
    const std::string saved = fileBytes();
    // Both the shown text and the saved file must write CR and LF inside a value as the
    // two-character escapes \r and \n, so no forged "Called from" or "Error description" line ever
    // starts a line.
    for (const std::string& text : {viewText, saved}) {
        EXPECT_EQ(text.find("\nCalled from FORGED"), std::string::npos) << text;
        EXPECT_EQ(text.find("\n   Error description:FORGED"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n   Error description:Error BASE/2013  Write error\\r\\nCalled "
                            "from FORGED->LINE(1): ventas.dbf\r\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\r\n     [   1] = C   x\\r\\n   Error description:FORGED\\nCalled "
                            "from FORGED->LINE(2)\r\n"),
                  std::string::npos)
            << text;
    }
    // The saved file is exactly the view's text plus 0x1A.
    EXPECT_EQ(saved, viewText + "\x1A");
}

// The texts of the window's plain labels that are shown (captions and markup titles aside).
std::vector<std::string> shownLabels(GtkWidget* w) {
    // Only visible, non-markup labels outside buttons are kept, so button captions and titles drop
    // out and a shown save message is what remains.
    std::vector<std::string> out;
    for (GtkWidget* l : errtest::widgetsOf(w, GTK_TYPE_LABEL))
        if (GTK_WIDGET_VISIBLE(l) && !gtk_label_get_use_markup(GTK_LABEL(l)) &&
            !GTK_IS_BUTTON(gtk_widget_get_parent(l)))
            out.push_back(gtk_label_get_text(GTK_LABEL(l)));
    return out;
}

// A link planted at error.log is replaced, its target left alone. A save that cannot be written
// whole (the file size limit stops it as a full disk would) keeps the old log and says so in the
// window; the next save that works takes the message away.
TEST_F(TempDirTest, ASaveReplacesTheLogNeverThroughALinkAndKeepsItWhenTheWriteFails) {
    // The link target sits beside the temporary directory, not in it, so remove_all(dir) cannot
    // reach it; it is removed explicitly after the check.
    const std::filesystem::path outside = dir.string() + "-outside";
    std::ofstream(outside) << "not a log";
    std::filesystem::create_symlink(outside, "error.log");
    const std::string log = "Application\r\n" + std::string(200, 'x') + "\r\n";
    std::vector<std::string> afterFirst, afterFailure, afterRetry;
    std::string first, kept;
    OnErrorWindow drive([&](GtkWidget* w) {
        errtest::click(w, "_Save error.log");
        first = fileBytes();
        afterFirst = shownLabels(w);
        // After the first save, error.log is a regular file, and the target is still "not a log".
        EXPECT_FALSE(std::filesystem::is_symlink("error.log"));

        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // A 16-byte size limit stops the log of over 200 bytes part way. SIGXFSZ is ignored
        // because its default action ends the process; with it ignored, the write fails with EFBIG
        // instead.
        const rlimit small{16, saved.rlim_max};
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        errtest::click(w, "_Save error.log");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        // kept must equal first: the failed save leaves the earlier log whole.
        kept = fileBytes();
        afterFailure = shownLabels(w);

        // This save runs under the normal limit, succeeds and must clear the message.
        errtest::click(w, "_Save error.log");
        afterRetry = shownLabels(w);
        errtest::click(w, "_Default");
    });
    shell::showErrorWindow(rt::makeError(failure(false, true)), log);
    ASSERT_TRUE(drive.ran());
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "not a log");
    std::filesystem::remove(outside);
    EXPECT_EQ(first, log + "\x1A");
    EXPECT_EQ(kept, first);
    EXPECT_EQ(afterFirst, std::vector<std::string>{});
    EXPECT_EQ(afterFailure, std::vector<std::string>{std::string("error.log not saved: ") + std::strerror(EFBIG)});
    EXPECT_EQ(afterRetry, std::vector<std::string>{});
}

TEST_F(TempDirTest, ErrorsAnsweredQuietlyShowNothing) {
    bool shown = false;
    OnErrorWindow drive([&](GtkWidget* w) {
        shown = true;
        gtk_widget_destroy(w);
    });
    rt::ErrorSpec zero;
    zero.genCode = rt::EG_ZERODIV;
    zero.subCode = 1340;
    zero.description = "Zero divisor";
    zero.operation = "/";
    zero.args = rt::newArray({Value(1), Value(0)});
    // A zero divide yields numeric 0 without a window, and it leaves the net-error flag unset.
    Value quotient = rt::raiseValue(zero);
    EXPECT_TRUE(quotient.isNumber());
    EXPECT_EQ(quotient.num(), 0);
    EXPECT_FALSE(rt::netErr());

    rt::ErrorSpec shared;
    shared.genCode = rt::EG_OPEN;
    shared.osCode = 32;
    shared.filename = "ventas.dbf";
    shared.canDefault = true;
    rt::ErrorSpec appendLock;
    appendLock.genCode = rt::EG_APPENDLOCK;
    appendLock.canDefault = true;
    // Each spec allows a default; raise must answer Default, with no window, and set the net-error
    // flag.
    for (const auto& spec : {shared, appendLock}) {
        rt::setNetErr(false);
        EXPECT_EQ(rt::raise(spec).kind, rt::Outcome::Default);
        EXPECT_TRUE(rt::netErr());
    }
    // Pumps the loop for 50 ms with a condition that never holds, so a window opened late would
    // still be caught.
    support::pumpUntil([] { return false; }, 50);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(std::filesystem::exists("error.log"));

    // Without the default, a sharing violation is an ordinary error with its window.
    rt::setNetErr(false);
    // Without a default, this open error shows its window; the driver destroys it, and the
    // net-error flag stays clear.
    shared.canDefault = false;
    shared.canSubstitute = true;
    rt::raise(shared);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(rt::netErr());
}

}  // namespace
