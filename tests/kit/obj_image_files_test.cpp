// Image files named by a module: a name that is a FIFO never reaches GTK's loaders, which would
// wait on it for ever; the widget shows the missing-image icon and the pixbuf function answers no
// pixbuf with the reason. The calls use the display, so they run here, not in a forked copy: a
// watcher thread opens the FIFO's other end whenever someone waits on it, which ends the wait
// and tells that the FIFO was opened.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"

namespace {

using support::make;
using support::placed;

class KitImageFiles : public support::KitByNameTest {
protected:
    void SetUp() override {
        support::KitByNameTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("kit-image-files-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        fifo = (dir / "picture.png").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A writer's open without waiting succeeds only while a reader has the FIFO open.
        watcher = std::thread([this] {
            while (!stop) {
                int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void TearDown() override {
        stop = true;
        if (watcher.joinable()) watcher.join();
        std::filesystem::remove_all(dir);
        support::KitByNameTest::TearDown();
    }

    std::filesystem::path dir;
    std::string fifo;
    std::thread watcher;
    std::atomic<bool> stop{false}, opened{false};
};

// True when the image widget shows GTK's missing-image icon.
bool missingImage(GtkWidget* image) {
    if (!GTK_IS_IMAGE(image) || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_STOCK) return false;
    gchar* stock = nullptr;
    gtk_image_get_stock(GTK_IMAGE(image), &stock, nullptr);
    return stock && std::string(stock) == GTK_STOCK_MISSING_IMAGE;
}

GtkWidget* widget(const rt::Value& o) { return GTK_WIDGET(rt::send(o, "pWidget").pointer()); }

TEST_F(KitImageFiles, FifosShowAsFilesThatDoNotLoad) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> call;  // true when the result is as it should be
    };
    const Case cases[] = {
        {"GIMAGE New", [](const std::string& f) { return missingImage(widget(make("GIMAGE", {f}))); }},
        {"GIMAGE SetFile",
         [](const std::string& f) {
             rt::Value image = make("GIMAGE", {"gtk-ok"});
             rt::send(image, "SetFile", {f});
             return missingImage(widget(image));
         }},
        {"GIMAGE SetImage",
         [](const std::string& f) {
             rt::Value image = make("GIMAGE", {"gtk-ok"});
             rt::send(image, "SetImage", {f});
             return missingImage(widget(image));
         }},
        {"GXBUTTON",
         [](const std::string& f) {
             GtkWidget* b = widget(make("GXBUTTON", {"x", {}, {}, {}, {}, f}));
             return missingImage(gtk_button_get_image(GTK_BUTTON(b)));
         }},
        {"GMENUITEMIMAGE",
         [](const std::string& f) {
             GtkWidget* item = widget(make("GMENUITEMIMAGE", {"x", {}, {}, f}));
             return missingImage(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item)));
         }},
        {"GTOOLBUTTON",
         [](const std::string& f) {
             GtkWidget* b = widget(make("GTOOLBUTTON", {"x", {}, f}));
             return missingImage(gtk_tool_button_get_icon_widget(GTK_TOOL_BUTTON(b)));
         }},
        {"GICONVIEW",
         [](const std::string& f) {
             rt::Value items = rt::newArray({rt::newArray({rt::Value("x"), rt::Value(f)})});
             GtkWidget* view = widget(make("GICONVIEW", {items}));
             return gtk_tree_model_iter_n_children(gtk_icon_view_get_model(GTK_ICON_VIEW(view)), nullptr) == 1;
         }},
        {"GDK_PIXBUF_NEW_FROM_FILE",
         [](const std::string& f) {
             rt::Args a{f, rt::Value()};
             rt::Value pixbuf = rt::call("GDK_PIXBUF_NEW_FROM_FILE", a);
             return pixbuf.isNil() && !a[1].text().empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened = false;
        EXPECT_TRUE(c.call(fifo));
        EXPECT_FALSE(opened) << "the FIFO was opened";
    }
}

}  // namespace
