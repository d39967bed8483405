// The splash and GETMODICONS against the scriptable server over the real link.
#include <gtk/gtk.h>

#include <map>
#include <memory>

#include "kit/kit.h"
#include "kit/widgets.h"
#include "kit/window.h"
#include "link/ssocket.h"
#include "link/status_label.h"
#include "results/utilities.h"
#include "rt/crypt.h"
#include "rt/registry.h"
#include "support/fake_server.h"
#include "support/gui_fixture.h"
#include "update/handles.h"
#include "update/splash.h"
#include "update_support.h"

using update_test::FakeFunction;
using update_test::get;
using update_test::put;

namespace {

// Each test gets a private working directory, a reply table and a scripted server. SetUp opens a
// real socket to that server and publishes it as oSocket, so GETMODICONS and the code it calls
// send their requests over an actual link.
class SplashTest : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();  // runs once per process
        rt::declarePublic("oMain", rt::newHash());
        // A request is looked up by its text in replies. A request with no entry gets no reply at
        // all, which is how a test makes the link wait and give up.
        server.setHandler([this](const test::Request& r) {
            auto it = replies.find(r.text.value_or(""));
            return it == replies.end() ? test::Action::silent() : test::Action::framed(it->second);
        });
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, server.port(), "127.0.0.1");
        rt::declarePublic("oSocket", sock);
    }
    void TearDown() override {
        rt::declarePublic("oSocket");
        support::GuiTest::TearDown();
    }

    // Builds the module list request exactly as the code sends it (the fixed request text followed
    // by the OS name), so replies can be keyed on it.
    std::string moduleList() const { return std::string(update::kModuleListRequest) + results::osName(); }

    update_test::WorkDir dir;
    std::map<std::string, std::string> replies;
    test::FakeServer server;
};

TEST_F(SplashTest, GetModIconsRunsUpdateCheckBothPassesAndClosesTheSplash) {
    // The explicit length keeps the embedded zero byte, which the C-string constructor would stop
    // at.
    const std::string module("\xC0HRB\x03\x00 the module", 16);
    // keep.hrb is listed with the same checksum as the stored list and exists on disk, so only
    // m.hrb is fetched (GNMm.hrb). gone.hrb is not listed, yet it must survive.
    replies[moduleList()] = "m.hrb 7\r\nkeep.hrb 1\r\n";
    replies["GNMm.hrb"] = module;
    replies["PNG001"] = "a.png 1\r\nb.png 1\r\n";
    replies["UIM001a.png"] = "AAA";
    replies["UIM001b.png"] = "BBB";
    put("modulos/X1.2.2.MD5", "keep.hrb 1\x1A");
    put("modulos/keep.hrb", "kept");
    put("modulos/gone.hrb", "not listed");

    kit::Window owner;  // holds the bar and the labels, so they can be looked at afterwards
    kit::VBox box;
    kit::ProgressBar bar;
    kit::Label lower("Conectado"), upper("puerto");
    box.pack(bar);
    box.pack(lower);
    box.pack(upper);
    owner.add(box);
    owner.showAll();
    // The bar starts hidden so the test can see that fetching images shows it.
    bar.hide();
    kit::Window splash("");
    splash.show();
    // A long timer that does nothing; GETMODICONS is expected to leave it disabled.
    auto timer = std::make_shared<kit::Timer>(60000, [] {});

    std::vector<rt::Value> updateArgs;
    size_t requestsBeforeUpdate = 99;
    // Records the arguments SYSTEMUPDATE gets and how many requests the server had seen by then.
    // The expected count of 0 shows the update check runs before either pass sends anything.
    FakeFunction systemUpdate("SYSTEMUPDATE", [&](rt::Args& a) -> rt::Value {
        updateArgs = a;
        requestsBeforeUpdate = server.requestCount();
        return {};
    });

    // Eight slots: timer, nil, bar, lower label, upper label, splash, box, and a false flag.
    // GETMODICONS sets the flag to true through the reference, as the check on args[7] shows.
    rt::Args args{update::timerValue(timer), rt::Value(), update::progressBarValue(bar),
                  net::labelValue(lower), net::labelValue(upper), update::widgetValue(splash),
                  update::widgetValue(box), false};
    rt::Value result = rt::call("GETMODICONS", args);

    EXPECT_TRUE(result.isLogical() && result.logical());
    EXPECT_TRUE(args[7].isLogical() && args[7].logical());
    EXPECT_FALSE(timer->enabled());
    ASSERT_EQ(updateArgs.size(), 2u);
    // SYSTEMUPDATE receives the splash first and the timer second, as the same objects and not as
    // copies.
    EXPECT_TRUE(updateArgs[0].same(args[5]));
    EXPECT_TRUE(updateArgs[1].same(args[0]));
    EXPECT_EQ(requestsBeforeUpdate, 0u);
    // The module pass (list, then one fetch) runs entirely before the image pass (list, then two
    // fetches).
    EXPECT_EQ(server.texts(), (std::vector<std::string>{moduleList(), "GNMm.hrb", "PNG001",
                                                         "UIM001a.png", "UIM001b.png"}));
    // Modules enciphered at rest, images as received, nothing deleted.
    EXPECT_EQ(rt::hbDecrypt(*get("modulos/m.hrb"), rt::moduleKey()), module);
    EXPECT_EQ(get("modulos/keep.hrb"), "kept");
    EXPECT_EQ(get("modulos/gone.hrb"), "not listed");
    EXPECT_EQ(get("icons/a.png"), "AAA");
    EXPECT_EQ(get("icons/MD5"), "a.png 1\r\nb.png 1\r\n\x1A");
    // The progress display, and the splash closed.
    EXPECT_TRUE(bar.visible());
    EXPECT_DOUBLE_EQ(bar.fraction(), 1.0);
    // While images are fetched, the lower label reads "Actualizando imagenes"; the upper label is
    // never touched.
    EXPECT_EQ(lower.text(), "Actualizando imagenes");
    EXPECT_EQ(upper.text(), "puerto");
    // An empty widget for the splash slot means GETMODICONS closed the splash.
    EXPECT_FALSE(update::widgetOf(args[5]));
    owner.destroy();
}

TEST_F(SplashTest, NoImageToFetchLeavesBarHiddenAndLabelAlone) {
    replies[moduleList()] = "";
    replies["PNG001"] = "a.png 1\r\n";
    put("icons/MD5", "a.png 1\x1A");
    put("icons/a.png", "same");
    FakeFunction systemUpdate("SYSTEMUPDATE", [](rt::Args&) -> rt::Value { return {}; });

    kit::Window owner;
    kit::VBox box;
    kit::ProgressBar bar;
    kit::Label lower("Conectado");
    box.pack(bar);
    box.pack(lower);
    owner.add(box);
    owner.showAll();
    bar.hide();
    // Only the bar and the lower label are given; timer, splash and box are nil, and GETMODICONS
    // must cope without them.
    rt::Args args{rt::Value(), rt::Value(), update::progressBarValue(bar), net::labelValue(lower),
                  rt::Value(), rt::Value(), rt::Value(), false};
    rt::call("GETMODICONS", args);
    EXPECT_FALSE(bar.visible());
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.0);
    EXPECT_EQ(lower.text(), "Conectado");
    // Even an empty module list rewrites the stored module list, leaving only the end byte.
    EXPECT_EQ(get("modulos/X1.2.2.MD5"), "\x1A");
    owner.destroy();
}

TEST_F(SplashTest, ListWithoutReplyLeavesThatPassAloneAndTheNextGoesOutOnANewLink) {
    // The module list gets no reply (the link gives up waiting and shuts the connection); the
    // image pass's request is not written into the shut link: the connection sequence runs
    // first and the request is sent and answered on the new link.
    net::setTiming({200, 1, 0});
    // Only the image list has a reply. The module list request goes unanswered, so under the short
    // timing the link gives up on it.
    replies["PNG001"] = "";
    // The module pass got no reply, so this stored list must come out unchanged.
    put("modulos/X1.2.2.MD5", "m.hrb 1\x1A");
    FakeFunction systemUpdate("SYSTEMUPDATE", [](rt::Args&) -> rt::Value { return {}; });
    int relinks = 0;
    // Stands in for the connection sequence: it opens a fresh socket to the same server,
    // republishes oSocket and counts calls. Exactly one call is expected.
    FakeFunction inet("INETCONNECTION", [this, &relinks](rt::Args&) -> rt::Value {
        ++relinks;
        rt::ObjectRef sock = net::newSocket();
        net::connect(sock, server.port(), "127.0.0.1");
        rt::declarePublic("oSocket", sock);
        return {};
    });
    // This oMain carries a label under lbl, unlike the empty hash SetUp declares.
    rt::HashRef settings = rt::newHash();
    settings->set("lbl", net::labelValue(kit::Label("x")));
    rt::declarePublic("oMain", settings);
    // Eight nil arguments: no timer, no widgets, and no flag value to start from.
    rt::Args args(8);
    rt::Value done = rt::call("GETMODICONS", args);
    // Restores default timing before the checks, so a failing expectation cannot leave the short
    // timing for later tests.
    net::setTiming({});
    EXPECT_TRUE(done.logical());
    EXPECT_EQ(relinks, 1);
    EXPECT_EQ(server.texts(), (std::vector<std::string>{moduleList(), "PNG001"}));
    EXPECT_EQ(get("modulos/X1.2.2.MD5"), "m.hrb 1\x1A");
    EXPECT_EQ(get("icons/MD5"), "\x1A");
}

TEST_F(SplashTest, CheckUpdatesShowsTheSplashAndRunsStartupOnceFromItsTimer) {
    replies[moduleList()] = "";
    replies["PNG001"] = "";
    // Ends the timer that SYSTEMUPDATE receives as its second argument.
    FakeFunction systemUpdate("SYSTEMUPDATE", [](rt::Args& a) -> rt::Value {
        if (kit::Timer* t = update::timerOf(a.at(1))) t->end();
        return {};
    });
    int calls = 0;
    std::string layout;
    // STARTUP checks the arguments CHECKUPDATES hands it and records the splash layout. It then
    // calls GETMODICONS with the same argument vector, so the flag set there is visible in a.
    FakeFunction startup("STARTUP", [&](rt::Args& a) -> rt::Value {
        ++calls;
        EXPECT_EQ(a.size(), 8u);
        EXPECT_TRUE(a[1].isNil());
        EXPECT_TRUE(a[7].isLogical() && !a[7].logical());
        kit::Widget win = update::widgetOf(a[5]);
        kit::Widget box = update::widgetOf(a[6]);
        EXPECT_TRUE(net::labelAlive(a[3]) && net::labelAlive(a[4]));
        if (!win || !box) {
            ADD_FAILURE() << "no splash window or box";
            return {};
        }
        GtkWindow* w = GTK_WINDOW(win.gtk());
        EXPECT_FALSE(gtk_window_get_decorated(w));
        EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(w));
        EXPECT_TRUE(gtk_window_get_modal(w));
        EXPECT_TRUE(gtk_widget_get_visible(win.gtk()));
        // gtk_window_get_title may return null, so null is treated as an empty title.
        EXPECT_EQ(gtk_window_get_title(w) ? std::string(gtk_window_get_title(w)) : "", "");
        EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(box.gtk())), 20u);
        // The list belongs to the caller and is freed with g_list_free; the widgets in it are not.
        GList* kids = gtk_container_get_children(GTK_CONTAINER(box.gtk()));
        for (GList* k = kids; k; k = k->next) {
            GtkWidget* c = GTK_WIDGET(k->data);
            int width = 0, height = 0;
            gtk_widget_get_size_request(c, &width, &height);
            // One entry per child: type name, label text in quotes, size request, visibility, each
            // ending in ';', e.g. "GtkLabel'' 300x20 shown;".
            layout += G_OBJECT_TYPE_NAME(c);
            if (GTK_IS_LABEL(c)) layout += std::string("'") + gtk_label_get_text(GTK_LABEL(c)) + "'";
            layout += " " + std::to_string(width) + "x" + std::to_string(height);
            layout += gtk_widget_get_visible(c) ? " shown;" : " hidden;";
        }
        g_list_free(kids);
        rt::call("GETMODICONS", a);
        EXPECT_TRUE(a[7].logical());
        return {};
    });
    support::Deadline deadline(10000);
    rt::call("CHECKUPDATES");
    EXPECT_EQ(calls, 1);
    // The splash box holds an image with no size request, two 300x20 labels (the second reads
    // "Inicializando Sistema...") and a hidden 150x50 progress bar.
    EXPECT_EQ(layout,
              "GtkImage -1x-1 shown;GtkLabel'' 300x20 shown;"
              "GtkLabel'Inicializando Sistema...' 300x20 shown;GtkProgressBar 150x50 hidden;");
    // A loop level of 0 means CHECKUPDATES returned without leaving a nested main loop running.
    EXPECT_EQ(kit::loopLevel(), 0);
}

}  // namespace
