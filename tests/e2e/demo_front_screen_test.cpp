// The demo main module's front screen against the reference server and its demo data: the
// server's menu buttons say on the screen that they ran, and after the operator logs in
// through the real login window (typed with real keys, accepted by the server) the screen
// says that an operator's session began.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/obj.h"
#include "link/ssocket.h"
#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/registry.h"
#include "shell/login.h"
#include "support/gui_fixture.h"
#include "support/in_process_server.h"
#include "support/operator_input.h"

namespace {

namespace fs = std::filesystem;
using support::widgetsOf;

class DemoFrontScreen : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
        net::setTiming({});
        dir_ = fs::temp_directory_path() / ("tarvelino-front-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        server_ = std::make_unique<support::InProcessServer>(dir_.string());
        rt::declarePublic("oMain", rt::newHash());
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, server_->port(), "127.0.0.1");
        rt::declarePublic("oSocket", sock);
    }
    void TearDown() override {
        rt::Value sock = rt::readPublic("oSocket");
        if (sock.isObject()) net::destroy(sock.object());
        rt::declarePublic("oSocket", false);
        server_.reset();
        fs::remove_all(dir_);
        support::GuiTest::TearDown();
    }

    fs::path dir_;
    std::unique_ptr<support::InProcessServer> server_;
};

std::vector<std::string> labelsOf(GtkWidget* root) {
    std::vector<std::string> out;
    for (GtkWidget* l : widgetsOf(root, GTK_TYPE_LABEL)) out.push_back(gtk_label_get_text(GTK_LABEL(l)));
    return out;
}

bool shows(GtkWidget* root, const std::string& text) {
    for (const auto& l : labelsOf(root))
        if (l == text) return true;
    return false;
}

GtkWidget* buttonOf(GtkWidget* root, const std::string& caption) {
    for (GtkWidget* b : widgetsOf(root, GTK_TYPE_BUTTON))
        if (caption == gtk_button_get_label(GTK_BUTTON(b))) return b;
    return nullptr;
}

// The operator logs in at the login window once it is shown: the pair typed with real keys,
// "Aceptar" pressed with the pointer.
void logInWhenShown(const char* login, const char* password) {
    support::later(150, [login, password] {
        GtkWidget* w = kit::obj::widgetOf(shell::loginWindow());
        ASSERT_NE(w, nullptr);
        std::vector<GtkWidget*> entries = widgetsOf(w, GTK_TYPE_ENTRY);
        ASSERT_EQ(entries.size(), 2u);
        ASSERT_TRUE(support::focusWindow(w));
        ASSERT_TRUE(support::pointerClick(entries[0]));
        support::typeKeys(login);
        ASSERT_TRUE(support::pointerClick(entries[1]));
        support::typeKeys(password);
        EXPECT_TRUE(support::pointerClick(buttonOf(w, "  _Aceptar   ")));
        if (kit::obj::widgetOf(shell::loginWindow())) rt::send(shell::loginWindow(), "End");
    });
}

TEST_F(DemoFrontScreen, MenuButtonsSayTheyRanAndTheLoginShowsOnTheScreen) {
    rt::Value saved = rt::setErrorBlock(support::failingErrorBlock());
    rt::Value h = rt::hrbLoad(rt::Value(std::string(TARVELINO_MAINTARV_HRB)));
    ASSERT_TRUE(h.isPointer());

    bool checked = false;
    support::later(100, [&] {
        checked = true;
        auto* win = static_cast<GtkWidget*>(rt::send(rt::readPublic("oWnd"), "pWidget").pointer());
        ASSERT_NE(win, nullptr);
        EXPECT_TRUE(shows(win, "Seleccione una opci\xc3\xb3n"));
        EXPECT_TRUE(shows(win, "Sin operador"));
        // The demo data's menu: both rows enabled, each naming a function the host offers.
        for (const char* option : {"Deportes", "Loterias"}) {
            GtkWidget* button = buttonOf(win, option);
            ASSERT_NE(button, nullptr) << option;
            EXPECT_TRUE(support::pointerClick(button)) << option;
            EXPECT_TRUE(shows(win, std::string("Opci\xc3\xb3n ") + option + " ejecutada")) << option;
        }
        logInWhenShown("operador", "demo2024");
        EXPECT_TRUE(support::pointerClick(buttonOf(win, "_Operador")));
        EXPECT_FALSE(kit::obj::widgetOf(shell::loginWindow())) << "the login window closed";
        bool loggedIn = false;
        for (const auto& l : labelsOf(win))
            if (l.rfind("Operador: sesi\xc3\xb3n iniciada ", 0) == 0) loggedIn = true;
        EXPECT_TRUE(loggedIn);
        EXPECT_FALSE(shows(win, "Sin operador"));
        kit::quitLoop();
    });
    support::Deadline deadline(15000);
    rt::Args args{rt::Value(rt::newArray({rt::Value("maintarv.hrb")}))};
    rt::hrbDo(h, args);
    EXPECT_TRUE(checked);
    rt::setErrorBlock(saved);
}

}  // namespace
