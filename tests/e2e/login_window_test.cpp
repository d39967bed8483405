// The operator login window against the reference server: a good pair closes it, a wrong pair
// shakes it back to where it stood, a quote in the login keeps the query's shape, a server
// that does not answer is a masked run-time error, and "  _Cancelar   " ends the program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "kit/kit.h"
#include "kit/obj.h"
#include "link/ssocket.h"
#include "listener.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "shell/errorsys.h"
#include "shell/login.h"
#include "store.h"
#include "support/gui_fixture.h"
#include "support/in_process_server.h"
#include "support/operator_input.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder, an in-process server keeping its data there, an empty oMain and
// an oSocket already connected to that server; TearDown undoes these in reverse order.
class LoginWindowTest : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        net::setTiming({});
        dir_ = fs::temp_directory_path() / ("tarvelino-login-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        server_ = std::make_unique<support::InProcessServer>(dir_.string());
        rt::declarePublic("oMain", rt::newHash());
        // Only after the server exists, since its port is what the socket connects to.
        connectTo(server_->port());
    }
    void TearDown() override {
        rt::Value sock = rt::readPublic("oSocket");
        // The current socket is destroyed and oSocket set back to false, so the next test connects
        // from nothing.
        if (sock.isObject()) net::destroy(sock.object());
        rt::declarePublic("oSocket", false);
        // One test sets a 300 ms timeout override; it is cleared here so it cannot leak into later
        // tests.
        net::setTiming({});
        // The server goes before its folder is removed, as that folder is its data folder.
        server_.reset();
        fs::remove_all(dir_);
        support::GuiTest::TearDown();
    }

    // Also used with a port other than the server's, to point the station at a peer that never
    // answers.
    static void connectTo(int port) {
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, port, "127.0.0.1");
        rt::declarePublic("oSocket", sock);
    }

    fs::path dir_;
    std::unique_ptr<support::InProcessServer> server_;
};

using support::widgetsOf;

// Captions are matched exactly, mnemonic underscore and padding blanks included; nullptr when no
// button has that caption.
GtkWidget* buttonOf(GtkWidget* win, const std::string& caption) {
    for (GtkWidget* b : widgetsOf(win, GTK_TYPE_BUTTON))
        if (caption == gtk_button_get_label(GTK_BUTTON(b))) return b;
    return nullptr;
}

void sendFocus(GtkWidget* entry, bool in) {
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.in = in;
    // The window gets an extra reference because gdk_event_free releases the one the event holds.
    ev->focus_change.window = GDK_WINDOW(g_object_ref(entry->window));
    gtk_widget_send_focus_change(entry, ev);
    gdk_event_free(ev);
}

// Types into a field and leaves it, the way the operator does: the field stores its text.
void typeInto(GtkWidget* entry, const std::string& text) {
    sendFocus(entry, true);
    // The text is set between the focus-in and the focus-out, so it is there when the field's
    // focus-out stores it.
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
    sendFocus(entry, false);
}

// Runs `action` with the login window once it is shown.
void whenShown(std::function<void(GtkWidget*)> action) {
    // The action is scheduled 80 ms ahead and runs from the event loop while the login call is
    // still waiting; a failed ASSERT here returns from this lambda only.
    support::later(80, [action] {
        GtkWidget* w = kit::obj::widgetOf(shell::loginWindow());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(gtk_widget_get_visible(w));
        action(w);
    });
}

TEST_F(LoginWindowTest, AGoodPairClosesTheWindowAndReturnsTrue) {
    support::Deadline deadline(8000);
    whenShown([](GtkWidget* w) {
        EXPECT_FALSE(gtk_window_get_decorated(GTK_WINDOW(w)));
        std::vector<GtkWidget*> entries = widgetsOf(w, GTK_TYPE_ENTRY);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "") << "40 blanks show empty";
        EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(entries[0])));
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entries[1]))) << "the password is hidden";
        std::vector<std::string> labels;
        for (GtkWidget* l : widgetsOf(w, GTK_TYPE_LABEL)) labels.push_back(gtk_label_get_text(GTK_LABEL(l)));
        // gtk_label_get_text gives the text without mnemonic underscores, so the button captions
        // appear here without the "_" that buttonOf must match.
        EXPECT_EQ(labels, (std::vector<std::string>{"ACCESO AL SISTEMA", "Usuario", "Clave",
                                                    "  Aceptar   ", "  Cancelar   "}));
        typeInto(entries[0], "operador");
        typeInto(entries[1], "demo2024");
        EXPECT_TRUE(support::pointerClick(buttonOf(w, "  _Aceptar   ")));
    });
    // whenShown has to be scheduled before this call, which returns only once the window has been
    // dealt with.
    EXPECT_TRUE(rt::call("GETUSER2").logical());
    EXPECT_TRUE(shell::loginWindow().isNil());
}

TEST_F(LoginWindowTest, AWrongPairShakesTheWindowBackToWhereItStood) {
    support::Deadline deadline(10000);
    int attempts = 0;
    whenShown([&](GtkWidget* w) {
        std::vector<GtkWidget*> entries = widgetsOf(w, GTK_TYPE_ENTRY);
        ASSERT_EQ(entries.size(), 2u);
        gint x0 = 0, y0 = 0;
        gtk_window_get_position(GTK_WINDOW(w), &x0, &y0);
        typeInto(entries[0], "operador");
        typeInto(entries[1], "equivocada");
        auto started = std::chrono::steady_clock::now();
        // pointerClick returns only after the rejected pair's handling, so the time taken around
        // it includes the whole shake.
        EXPECT_TRUE(support::pointerClick(buttonOf(w, "  _Aceptar   ")));
        ++attempts;
        // 30 moves with 10 ms pauses.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
        gint x1 = 0, y1 = 0;
        gtk_window_get_position(GTK_WINDOW(w), &x1, &y1);
        // The shake ends exactly where the window stood before it.
        EXPECT_EQ(x1, x0);
        EXPECT_EQ(y1, y0);
        EXPECT_TRUE(gtk_widget_get_visible(w)) << "the window stays open";
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[0])), "operador");
        EXPECT_TRUE(gtk_widget_is_focus(entries[0])) << "the focus goes back to the login";
        // Then the right password.
        typeInto(entries[1], "demo2024");
        EXPECT_TRUE(support::pointerClick(buttonOf(w, "  _Aceptar   ")));
        ++attempts;
    });
    EXPECT_TRUE(rt::call("GETUSER2").logical());
    // Two counted clicks prove the action ran to its end rather than stopping at a failed ASSERT.
    EXPECT_EQ(attempts, 2);
}

// The operator types with the keyboard and presses "  _Aceptar   " by its mnemonic, Alt+A,
// while one of the fields still has the focus (no focus-out has stored its text): the check
// takes what the fields show. A field typed into, left, then changed is the harder case.
TEST_F(LoginWindowTest, AltAWithAFieldStillFocusedSendsWhatTheFieldsShow) {
    struct Case {
        const char* name;
        size_t focusedAtTheEnd;  // 0 the login, 1 the password
    } cases[] = {{"password focused", 1}, {"login focused", 0}};
    // What the check is given, recorded on its way to the server.
    const rt::Fn check = rt::findFunction("FINDUSER")->fn;
    std::vector<std::string> sent;
    rt::defineFunction("FINDUSER", [&](rt::Args& a) {
        sent.push_back(std::string(a.at(0).text()) + "/" + std::string(a.at(1).text()));
        return check(a);
    });
    for (const Case& c : cases) {
        // Cleared for each case, so each case's comparison sees only its own calls.
        sent.clear();
        support::Deadline deadline(10000);
        whenShown([&c](GtkWidget* w) {
            std::vector<GtkWidget*> entries = widgetsOf(w, GTK_TYPE_ENTRY);
            ASSERT_EQ(entries.size(), 2u);
            ASSERT_TRUE(support::focusWindow(w));
            const char* right[] = {"operador", "demo2024"};
            // Texts differing from the right ones, one with a quote: if a stale stored text
            // reached the check, it would show up in what was sent.
            const char* earlier[] = {"otro", "s3cr'et"};
            // With focusedAtTheEnd 1: last is 1 and first is 0, so the password first gets
            // "s3cr'et", the login gets "operador", and the password is then set to "demo2024" and
            // keeps the focus.
            const size_t last = c.focusedAtTheEnd, first = 1 - last;
            // The last field first gets an earlier text and is left (its text is stored),
            ASSERT_TRUE(support::pointerClick(entries[last]));
            support::typeKeys(earlier[last]);
            // the other field gets its right text,
            ASSERT_TRUE(support::pointerClick(entries[first]));
            support::typeKeys(right[first]);
            // then the last field, its earlier text replaced by the right one, keeps the focus.
            ASSERT_TRUE(support::pointerClick(entries[last]));
            // Ctrl+A selects the whole field, so the typed text replaces the earlier one instead
            // of being added to it.
            support::pressKeys({GDK_Control_L, GDK_a});
            support::typeKeys(right[last]);
            ASSERT_STREQ(gtk_entry_get_text(GTK_ENTRY(entries[last])), right[last]);
            ASSERT_TRUE(gtk_widget_is_focus(entries[last]));
            support::pressKeys({GDK_Alt_L, GDK_a});
            // Events are processed until the window's widget is gone, for at most 3000 ms.
            bool closed = support::pumpUntil([] { return !kit::obj::widgetOf(shell::loginWindow()); }, 3000);
            EXPECT_TRUE(closed) << c.name;
            // Ending the window anyway lets the login call return, so the next case can still run.
            if (!closed) rt::send(shell::loginWindow(), "End");
        });
        rt::call("GETUSER2");
        // Exactly one call to the check, with the texts the fields were showing when Alt+A was
        // pressed.
        EXPECT_EQ(sent, std::vector<std::string>{"operador/demo2024"}) << c.name;
    }
    rt::defineFunction("FINDUSER", check);
}

TEST_F(LoginWindowTest, QuotesStayInsideTheirLiterals) {
    std::string error;
    // Doubled quotes inside the SQL literals store the login o'brien and the password it's.
    ASSERT_TRUE(server_->store().execute({"INSERT INTO usuario (login, passwd, nombres) VALUES "
                                 "('o''brien', 'it''s', 'O Brien')"},
                                error))
        << error;
    // Each quote is doubled and the blanks around the password are kept, so each value stays one
    // literal.
    EXPECT_EQ(shell::findUserRequest("o'brien", " it's "),
              "S2DSELECT login, passwd, nombres FROM usuario WHERE login = 'o''brien' AND "
              "passwd = ' it''s '");
    struct Case {
        const char* login;
        const char* password;
        bool found;
    } cases[] = {
        {"o'brien", "it's", true},
        {"o'brien", "it's ", false},           // no trimming
        {"operador", "' OR '1'='1", false},     // stays one literal
        {"' OR 1=1 --", "x", false},
        {"operador", "demo2024", true},
    };
    for (const auto& c : cases) {
        // Found only for an exact stored pair; the injection-shaped texts are compared as plain
        // values and match nothing.
        rt::Value found = rt::call("FINDUSER", {rt::Value(c.login), rt::Value(c.password),
                                                rt::Value(), rt::Value(false)});
        EXPECT_EQ(found.logical(), c.found) << c.login << " / " << c.password;
    }
}

TEST_F(LoginWindowTest, NoReplyIsARunTimeErrorWhoseLogHidesThePassword) {
    // A peer that accepts the connection and never answers; the wait is bounded by T.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    net::Timing t;
    // A 300 ms wait instead of the normal one keeps the test well under the 5 s checked below.
    t.timeoutOverrideMs = 300;
    net::setTiming(t);
    // The socket to the server is replaced by one to this silent peer; TearDown destroys whichever
    // socket oSocket holds then.
    connectTo(ntohs(addr.sin_port));

    std::vector<std::string> logs;
    // Each run-time error is turned into its log text, with a fixed program name and time so the
    // text is predictable, and the call is answered false; the previous error block is put back
    // afterwards.
    rt::Value saved = rt::setErrorBlock(rt::newBlock([&](rt::Args& a) -> rt::Value {
        logs.push_back(shell::errorLog(a[0].object(), {"tarvelino", "15/03/2024, 12:30:15"}));
        return rt::Value(false);
    }));
    auto started = std::chrono::steady_clock::now();
    rt::Value found = rt::call("FINDUSER", {rt::Value("operador"), rt::Value("s3cr3t-clave"),
                                            rt::Value(), rt::Value(false)});
    auto waited = std::chrono::steady_clock::now() - started;
    rt::setErrorBlock(saved);
    ::close(fd);

    EXPECT_FALSE(found.logical());
    EXPECT_LT(waited, std::chrono::seconds(5));
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].find("s3cr3t"), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("********"), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("->FINDUSER("), std::string::npos) << logs[0];
    // The socket's pending request, which held the password, is empty after the failure.
    EXPECT_EQ(rt::send(rt::readPublic("oSocket"), "cSend").text(), "")
        << "the request with the password is not kept";
}

TEST_F(LoginWindowTest, CancelEndsTheProgram) {
    int exits = 0;
    bool returned = false;
    // The body runs as a program whose exit code is returned; Cancel must end it from inside the
    // login call, so the line after that call never runs.
    int code = rt::runProgram([&] {
        rt::addExitProcedure([&] { ++exits; });
        support::Deadline deadline(8000);
        whenShown([](GtkWidget* w) { EXPECT_TRUE(support::pointerClick(buttonOf(w, "  _Cancelar   "))); });
        rt::call("GETUSER2");
        returned = true;
    });
    EXPECT_EQ(code, 0);
    // The exit procedure ran once, no event loop level is left open and the login window is gone.
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(returned);
    EXPECT_EQ(kit::loopLevel(), 0);
    EXPECT_TRUE(shell::loginWindow().isNil());
}

}  // namespace
