/*
 * Maps a kit widget class name to the GTK type its methods assume. A fixed table pairs each name
 * with a GTK get_type function, and the lookup calls only the function of the name that matches.
 * Several names share one type: GBUTTON and GXBUTTON are both buttons, while GDBFGRID, GTREEVIEW
 * and GLIST are all tree views. A name the table lacks yields G_TYPE_INVALID.
 */
#include "kit/obj_kinds.h"

#include <gtk/gtk.h>

#include <utility>

namespace kit::obj {

GType widgetKindOf(std::string_view cls) {
    // Function pointers are stored instead of GType values because a GType exists only once its
    // get_type function has run; calling it at lookup registers the type on demand.
    static const std::pair<std::string_view, GType (*)()> kinds[] = {
        {"GBOXVH", gtk_box_get_type},
        {"GFIXED", gtk_fixed_get_type},
        {"GBUTTON", gtk_button_get_type},
        {"GXBUTTON", gtk_button_get_type},
        {"GTOGGLEBUTTON", gtk_toggle_button_get_type},
        {"GCHECKBOX", gtk_check_button_get_type},
        {"GRADIOBUTTON", gtk_radio_button_get_type},
        {"GARROW", gtk_arrow_get_type},
        {"GLABEL", gtk_label_get_type},
        {"GCALENDAR", gtk_calendar_get_type},
        {"GEVENTBOX", gtk_event_box_get_type},
        {"GEXPANDER", gtk_expander_get_type},
        {"GTABLE", gtk_table_get_type},
        {"GFRAME", gtk_frame_get_type},
        {"GNOTEBOOK", gtk_notebook_get_type},
        {"GSCROLLEDWINDOW", gtk_scrolled_window_get_type},
        {"GPANED", gtk_paned_get_type},
        {"GALIGNMENT", gtk_alignment_get_type},
        {"GSTATUSBAR", gtk_statusbar_get_type},
        {"GVIEWPORT", gtk_viewport_get_type},
        {"GSEPARATOR", gtk_separator_get_type},
        {"GDBFGRID", gtk_tree_view_get_type},
        {"GIMAGE", gtk_image_get_type},
        {"GDRAWINGAREA", gtk_drawing_area_get_type},
        {"GICONVIEW", gtk_icon_view_get_type},
        {"GFILECHOOSERBUTTON", gtk_file_chooser_button_get_type},
        {"GMENUBAR", gtk_menu_bar_get_type},
        {"GMENUITEM", gtk_menu_item_get_type},
        {"GMENUITEMCHECK", gtk_check_menu_item_get_type},
        {"GMENUITEMIMAGE", gtk_image_menu_item_get_type},
        {"GMENUSEPARATOR", gtk_separator_menu_item_get_type},
        {"GMENUTEAROFF", gtk_tearoff_menu_item_get_type},
        {"GTEXTVIEW", gtk_text_view_get_type},
        {"GGET", gtk_entry_get_type},
        {"GCOMBOBOX", gtk_combo_box_get_type},
        {"GCOMBOBOXENTRY", gtk_combo_box_entry_get_type},
        {"GTOOLBAR", gtk_toolbar_get_type},
        {"GTOOLBUTTON", gtk_tool_button_get_type},
        {"GTOOLTOGGLE", gtk_toggle_tool_button_get_type},
        {"GTOOLRADIO", gtk_radio_tool_button_get_type},
        {"GTOOLSEPARATOR", gtk_separator_tool_item_get_type},
        {"GTOOLMENU", gtk_menu_tool_button_get_type},
        {"GTREEVIEW", gtk_tree_view_get_type},
        {"GLIST", gtk_tree_view_get_type},
        {"GSPINBUTTON", gtk_spin_button_get_type},
        {"GSCALEVH", gtk_scale_get_type},
        {"GPROGRESSBAR", gtk_progress_bar_get_type},
        {"GSPINNER", gtk_spinner_get_type},
    };
    // A linear scan with an exact, case-sensitive comparison: "GLABEL" matches, but "glabel" falls
    // through to G_TYPE_INVALID.
    for (const auto& [name, type] : kinds) {
        if (name == cls) return type();
    }
    return G_TYPE_INVALID;
}

}  // namespace kit::obj
