// What the kit layer offers run-time modules by name: its classes and its functions. The
// surface test checks that every name listed here is offered; a name is added here when the
// kit offers it.
#pragma once

#include <string_view>

namespace kit::names {

// The kit's window classes over GTK+ 2.
inline constexpr std::string_view kClasses[] = {
    "GWINDOW", "GDIALOG", "GTIMER", "GMENUBAR", "GMENU", "GMENUSEPARATOR", "GMENUTEAROFF",
    "GMENUITEM", "GMENUITEMCHECK", "GMENUITEMIMAGE", "GIMAGE", "GET", "GBOXVH", "GLABEL",
    "GEXPANDER", "GBUTTON", "GXBUTTON", "GTOGGLEBUTTON", "GRADIOBUTTON", "GGET", "GCOMBOBOX",
    "GCHECKBOX", "GTOOLBAR", "GTOOLBUTTON", "GTOOLTOGGLE", "GTOOLRADIO", "GTOOLSEPARATOR",
    "GTOOLMENU", "GFIXED", "GTABLE", "GFRAME", "GCALENDAR", "GARROW", "GNOTEBOOK",
    "GPROGRESSBAR", "GSPINBUTTON", "GSCALEVH", "GSCROLLEDWINDOW", "GVIEWPORT", "GADJUSTMENT",
    "GSTATUSBAR", "GPANED", "GLIST", "GFONT", "GTOOLTIP", "GFILECHOOSERBUTTON", "GTEXTVIEW",
    "GEVENTBOX", "GSEPARATOR", "GALIGNMENT", "GLISTSTORE", "GTREEVIEW", "GTREEVIEWCOLUMN",
    "GTREESTORE", "GDBFGRID", "GACCELGROUP", "GCOMBOBOXENTRY", "GICONVIEW", "GDRAWINGAREA",
    "GSPINNER",
};

// The kit's own base classes and its interface-file class, offered by name as well.
inline constexpr std::string_view kBaseClasses[] = {"GOBJECT", "GWIDGET", "GGLADE"};

// Left empty: the kit's functions (over GTK+, GDK, gdk-pixbuf and libglade, its message box and
// its text conversions) are listed in kit/fn_names.h, kFunctionNames, and checked from there.
// (Empty texts are placeholders and are not checked.)
inline constexpr std::string_view kFunctions[] = {
    "",
};

}  // namespace kit::names
