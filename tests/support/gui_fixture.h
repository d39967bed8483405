// Tests that need real GTK windows derive from GuiTest: the toolkit is started once (a display
// is required; a test fails, never skips, without one), and each test ends with no message hook
// and no pending events.
#pragma once

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "kit/timer.h"
#include "rt/value.h"

namespace support {

// Starts the toolkit once; false when there is no display.
bool startGui();

// Runs `fn` once from the GUI loop after `ms` milliseconds (through kit::guard).
void later(unsigned ms, std::function<void()> fn);

// A safety net for tests that wait in GUI loops: when it is not gone within `ms`, the test fails
// and every running loop is ended.
class Deadline {
public:
    explicit Deadline(unsigned ms);

private:
    kit::Timer timer_;
};

// Runs the GUI loop until `done` holds or `timeoutMs` passes; true when `done` held.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Every widget of `type` in the tree under `root` (itself included), depth first; none for a
// null root.
std::vector<GtkWidget*> widgetsOf(GtkWidget* root, GType type);

// An error block under which any run-time error fails the test (its description is the
// message) and breaks out of the code that raised it.
rt::Value failingErrorBlock();

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A GUI test of the kit's classes by name: the host surface is registered, any run-time error
// fails the test, and the objects let go during the test are released at its end.
class KitByNameTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    rt::Value savedErrorBlock_;
};

}  // namespace support
