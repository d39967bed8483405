/*
 * Helpers for GTK tests, all on GLib's default main context. pumpUntil and later drive that
 * context, and startGui starts the toolkit at most once per process. The fixtures pair SetUp with
 * TearDown so that the message hook, pending events, the error block and released objects are
 * reset between tests. KitByNameTest's SetUp calls GuiTest's first and its TearDown calls
 * GuiTest's last, so the toolkit is already up before the registry and error-block work and still
 * up after it.
 */
#include "support/gui_fixture.h"

#include <glib.h>

#include <chrono>

#include "kit/kit.h"
#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"

namespace support {

// `done` is tested before each step, so one that already holds returns true without pumping, even
// with a timeout of 0. The iteration does not block, so the 1 ms sleep keeps the loop from
// spinning, and the timeout can be passed by up to one iteration plus that sleep.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

bool startGui() {
    // The lambda runs only on the first call and its result is kept, a failure too: after five
    // failed tries every later call returns false at once, with no new attempts.
    static bool ok = [] {
        static char name[] = "tests";
        static char* args[] = {name, nullptr};
        // A display server busy with many test processes at once may turn a connection away
        // for a moment: a few tries before the tests are failed.
        for (int attempt = 0; attempt < 5; ++attempt) {
            int argc = 1;
            char** argv = args;
            if (kit::start(argc, argv)) return true;
            g_usleep(300 * 1000);
        }
        return false;
    }();
    return ok;
}

void later(unsigned ms, std::function<void()> fn) {
    // The callable lives on the heap and belongs to the GLib source. The callback returns
    // G_SOURCE_REMOVE, so it fires once, and the destroy notify then deletes the copy.
    auto* f = new std::function<void()>(std::move(fn));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer p) -> gboolean {
            kit::guard(*static_cast<std::function<void()>*>(p));
            return G_SOURCE_REMOVE;
        },
        f, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

Deadline::Deadline(unsigned ms)
    : timer_(ms, [] {
          ADD_FAILURE() << "a GUI loop did not end in time";
          // Loops are quit from the innermost level down to level 1, so no nested loop is left
          // running.
          for (int level = kit::loopLevel(); level > 0; --level) kit::quitLoop(level);
      }) {}

void GuiTest::SetUp() {
    ASSERT_TRUE(startGui()) << "GTK could not start: these tests need a display (run under Xvfb)";
}

void GuiTest::TearDown() {
    kit::setMessageHook(nullptr);
    // At most 100 iterations, so a source that keeps scheduling work cannot hang teardown.
    for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

void KitByNameTest::SetUp() {
    GuiTest::SetUp();
    rt::registerSurface();
    // The previous block is saved so that TearDown can put it back before the pending objects are
    // released.
    savedErrorBlock_ = rt::setErrorBlock(failingErrorBlock());
}

void KitByNameTest::TearDown() {
    rt::setErrorBlock(savedErrorBlock_);
    kit::obj::releasePending();
    GuiTest::TearDown();
}

namespace {
void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& out) {
    // A node is added before its children, which gives preorder: a parent always comes before its
    // descendants in `out`.
    if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(root);
    if (GTK_IS_CONTAINER(root)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(root));
        for (GList* l = kids; l; l = l->next) collect(GTK_WIDGET(l->data), type, out);
        g_list_free(kids);
    }
}
}  // namespace

std::vector<GtkWidget*> widgetsOf(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> out;
    if (root) collect(root, type, out);
    return out;
}

rt::Value failingErrorBlock() {
    return rt::newBlock([](rt::Args& a) -> rt::Value {
        // The first argument is the error object, and its description becomes the failure message.
        ADD_FAILURE() << rt::describe(a.at(0).object());
        rt::doBreak();
    });
}

}  // namespace support
