// A dialog built by name, opened and closed a thousand times, leaves memory flat: its blocks
// hold the dialog and its children hold their parent, and none of it outlives the closing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <string>

#include "kit/obj.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "support/gui_fixture.h"
#include "support/kit_objects.h"
#include "support/sanitizers.h"

#if TARVELINO_ASAN
// AddressSanitizer's count of the bytes its allocator has handed out and not taken back.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using support::make;
using support::placed;

// Heap bytes in use, in kB. Resident size is not used: it moves with pages of code and caches
// first touched late and with the allocator's free lists, which a busy machine makes noisy.
// Under AddressSanitizer the C library's heap is not the one in use: its own allocator counts.
long heapInUseKb() {
#if TARVELINO_ASAN
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    struct mallinfo2 m = mallinfo2();
    return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
#endif
}

// The dialog of a module: a window whose end check and buttons hold it, a box, labels, a list,
// a combo box, a check box and a timer-free clock label; closed through its own button.
void openAndClose() {
    rt::Value dlg = make("GDIALOG", {"Dialogo", 300, 200});
    rt::Value box = rt::send(dlg, "oVBox");
    rt::send(dlg, "_bEnd", {rt::newBlock([dlg](rt::Args&) -> rt::Value { return dlg.isObject(); })});
    make("GLABEL", placed(2, {"Pregunta"}, {box}));
    rt::Value store = make("GLISTSTORE", {rt::newArray({"C"})});
    rt::send(store, "Append", {rt::newArray({"uno"})});
    rt::Value tree = make("GTREEVIEW", placed(2, {store}, {box, true, true}));
    make("GTREEVIEWCOLUMN", {"Col", 0, "text", tree});
    make("GCOMBOBOX", placed(3, {rt::newArray({"a", "b"}), 0, rt::newBlock([dlg](rt::Args&) -> rt::Value { return dlg; })}, {box}));
    make("GCHECKBOX", placed(6, {"Si"}, {box}));
    rt::Value ok = make("GBUTTON", placed(5, {"Aceptar", rt::newBlock([dlg](rt::Args&) -> rt::Value {
                                                  return rt::send(dlg, "End");
                                              })},
                                          {rt::send(dlg, "oActionArea")}));
    rt::send(dlg, "_Cargo", {rt::newArray({dlg, box, ok})});
    rt::send(dlg, "Show");
    gtk_button_clicked(GTK_BUTTON(rt::send(ok, "pWidget").pointer()));
}

void settle() {
    for (int i = 0; i < 20 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    kit::obj::releasePending();
}

class KitMemory : public support::GuiTest {};

TEST_F(KitMemory, ADialogOpenedAndClosedAThousandTimesLeavesMemoryFlat) {
    rt::registerSurface();
    rt::Value saved = rt::setErrorBlock(support::failingErrorBlock());
    size_t before = kit::obj::liveObjects();
    // Warming up fills GTK's and the allocator's caches; a station dispatches its events
    // between two openings, as settle() does.
    for (int i = 0; i < 1000; ++i) {
        openAndClose();
        settle();
    }
    EXPECT_EQ(kit::obj::liveObjects(), before) << "every object of a closed dialog is gone";
    long warm = heapInUseKb();
    for (int i = 0; i < 1000; ++i) {
        openAndClose();
        settle();
    }
    EXPECT_EQ(kit::obj::liveObjects(), before);
    long grown = heapInUseKb() - warm;
    EXPECT_LT(grown, 512) << "heap in use grew by " << grown << " kB over 1000 dialogs";
    RecordProperty("heap_growth_kb", std::to_string(grown));
    rt::setErrorBlock(saved);
}

}  // namespace
