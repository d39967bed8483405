// Tests of the kit's functions by name: real GTK widgets driven through the registry, as a
// run-time module calls them, with an error block that records argument errors.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/pointers.h"
#include "rt/object.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/recording_errors.h"

namespace kitfn {

// A GTK or GDK object as the kit hands it to a module.
inline rt::Value ptr(void* p) { return kit::objectPointer(p); }

// A kit object as the class layer makes it: its member pWidget holds the widget.
inline rt::Value kitObject(GtkWidget* w) {
    static rt::ClassRef cls = [] {
        auto c = std::make_shared<rt::Class>("KITFN_WIDGET");
        c->addMember("Cargo");
        c->addMember("pWidget");
        return c;
    }();
    rt::ObjectRef o = cls->instantiate();
    o->set("pWidget", kit::objectPointer(w));
    return rt::Value(o);
}

class KitFunctions : public support::GuiTest {
protected:
    void SetUp() override {
        support::GuiTest::SetUp();
        rt::registerSurface();
    }
    void TearDown() override {
        for (GtkWidget* w : toplevels_) gtk_widget_destroy(w);
        support::GuiTest::TearDown();
    }

    // A top-level window that the test destroys at its end.
    GtkWidget* window() {
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        toplevels_.push_back(w);
        return w;
    }

    rt::Value call(std::string_view name, rt::Args args = {}) { return rt::call(name, args); }

    // The number of argument errors raised so far.
    size_t argErrors() const {
        size_t n = 0;
        for (const auto& e : errors.errors) n += e.genCode == rt::EG_ARG;
        return n;
    }

    testsupport::RecordingErrors errors;

private:
    std::vector<GtkWidget*> toplevels_;
};

}  // namespace kitfn
