// Destroying a widget at the kit's request (a module's Destroy or End, a window's close, the
// function GTK_WIDGET_DESTROY). A handler may ask it while GTK is still working on the widget:
// from a signal GTK emits in the midst of its own work ("switch-page" while a page is switched,
// "output" while a value is set, "format-value", "test-expand-row", "show", "map", "realize",
// "size-allocate"), or from "unrealize", which runs while the widget or a container of it is
// being unrealized, as part of being destroyed. Destroyed then, GTK would go on with a widget
// that is gone, or unparent and unrealize it again from inside its own unrealize. Such a request
// is carried out from the loop once GTK's work is over, and only when the widget has not been
// destroyed by then. A request from an event's handler (a key, a click, the title-bar button)
// is carried out at once, as GTK's dispatch of events allows.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace kit {

void destroyWidget(GtkWidget* w);

}  // namespace kit
