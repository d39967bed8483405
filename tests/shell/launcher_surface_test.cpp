// The host surface as run-time modules see it: which names of the full surface are offered by
// name once every registrar has run. Names that other parts of the program have not offered
// yet are listed in the test's output; only the launcher's own names must all be there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "rt/registry.h"

namespace {

// Every function and class that modules may call by name: the host's own names and the
// platform names they rely on.
const char* const kSurface[] = {
    "NUNCA",
    "SSOCKET", "INETCONNECTION", "PING", "SVRDATE", "SVRTIME", "SVRSECONDS", "SDATE", "STR2DBF",
    "STR2CURSOR", "STR3CURSOR", "STR2XVALUE", "TCURSOR", "SECONDSASDAYS", "TIMEASAMPM",
    "TIMEASSECONDS", "TIMEASSTRING", "TIMEDIFF", "TIMEISVALID", "TIME2MIL", "TIMEZONE", "STR2TIME",
    "TIMEASMINUTES", "AMPMTO24", "DATEASSQL", "SORTNUM", "GETPERMUTA", "AFILLNUMEROS", "ASTR2ARRAY",
    "CHAR2ASC", "STR2CHR", "TXT2ARRAY", "DBCLOSE", "VALUE2SQL", "CRC32", "ISLINUX", "IS_NUMERIC",
    "BREAKERROR", "ISWINNT", "WINDOWSVERSION", "FT_TEMPFILE", "FT_RAND1", "WOY", "MSG_INFO",
    "SHELLEXECUTE", "MAIN", "CHECKVARSINI", "STARTUP", "TMAIN", "HBRSCRIPT", "HB_HRBLOAD",
    "HB_HRBDO", "SPORTS", "GETMAINOPTIONS", "SPORT_FUNC", "LOTTERY_FUNC", "STIME", "INFOTAQUILLA",
    "ONCHECKRESIZE", "SALIDA", "LABELTITLE", "INFOWIN", "SETCOLORS", "MSGQUESTION", "RETOPC",
    "FABS", "GETUSER2", "FINDUSER", "ERRORSYS", "ERRORMESSAGE", "CVALTOCHAR", "INITPROFILER",
    "GENTRY", "TEST", "TEST1", "CHECKUPDATES", "GETMODICONS", "SYSTEMUPDATE", "PROCESSUPDATE",
    "ADJUSTTEXT", "PRINTTEXT", "WINPRINTRAW", "DEFAULTPRINT", "PPRINTTEXT", "GNOMEPRINTER",
    "PRNTEST", "GETPRN", "CONF_PRINTER", "GETNUMOFTAQ", "_ASTR2ARRAY", "_CHAR2ASC", "GWINDOW",
    "GDIALOG", "GTIMER", "GMENUBAR", "GMENU", "GMENUSEPARATOR", "GMENUTEAROFF", "GMENUITEM",
    "GMENUITEMCHECK", "GMENUITEMIMAGE", "GIMAGE", "GET", "GBOXVH", "GLABEL", "GEXPANDER", "GBUTTON",
    "GXBUTTON", "GTOGGLEBUTTON", "GRADIOBUTTON", "GGET", "GCOMBOBOX", "GCHECKBOX", "GTOOLBAR",
    "GTOOLBUTTON", "GTOOLTOGGLE", "GTOOLRADIO", "GTOOLSEPARATOR", "GTOOLMENU", "GFIXED", "GTABLE",
    "GFRAME", "GCALENDAR", "GARROW", "GNOTEBOOK", "GPROGRESSBAR", "GSPINBUTTON", "GSCALEVH",
    "GSCROLLEDWINDOW", "GVIEWPORT", "GADJUSTMENT", "GSTATUSBAR", "GPANED", "GLIST", "GFONT",
    "GTOOLTIP", "GFILECHOOSERBUTTON", "GTEXTVIEW", "GEVENTBOX", "GSEPARATOR", "GALIGNMENT",
    "GLISTSTORE", "GTREEVIEW", "GTREEVIEWCOLUMN", "GTREESTORE", "GDBFGRID", "GACCELGROUP",
    "GCOMBOBOXENTRY", "GICONVIEW", "GDRAWINGAREA", "GSPINNER", "GTK_MESSAGE_DIALOG_NEW",
    "GTK_DIALOG_RUN", "GTK_WIDGET_DESTROY", "GTK_NOTEBOOK_SET_TAB_LABEL_TEXT",
    "GTK_NOTEBOOK_GET_TAB_LABEL_TEXT", "GTK_WIDGET_GET_STATE", "GTK_TREE_VIEW_SET_ENABLE_SEARCH",
    "GTK_TREE_SELECTION_SET_MODE", "GTK_TREE_VIEW_SET_HEADERS_VISIBLE",
    "GTK_TREE_SELECTION_GET_SELECTED_ROWS", "GTK_TREE_SELECTION_PATH_IS_SELECTED",
    "GDK_PIXBUF_NEW_FROM_FILE", "GDK_PIXBUF_UNREF", "GDK_PIXBUF_NEW",
    "HB_GET_WIDGET_STYLE_BLACK_GC", "HB_GET_EVENTEXPOSE_AREA_Y", "HB_GET_EVENTEXPOSE_AREA_X",
    "HB_GET_EVENTEXPOSE_AREA_WIDTH", "HB_GET_EVENTEXPOSE_AREA_HEIGHT", "HB_GET_WIDGET_WINDOW",
    "GDK_PIXBUF_GET_ROWSTRIDE", "GDK_PIXBUF_GET_PIXELS", "GDK_DRAW_RGB_IMAGE_DITHALIGN",
    "GDK_PIXBUF_GET_WIDTH", "GDK_PIXBUF_GET_HEIGHT", "GTK_WIDGET_SET_SIZE_REQUEST",
    "GTK_WINDOW_ICONIFY", "GTK_WINDOW_DEICONIFY", "GTK_CLIPBOARD_SET_TEXT",
    "GTK_MISC_SET_ALIGNMENT", "GTK_SCROLLED_WINDOW_ADD_WITH_VIEWPORT", "GTK_WINDOW_UNFULLSCREEN",
    "GTK_WIDGET_MODIFY_BASE", "GTK_WIDGET_MODIFY_TEXT", "GTK_WIDGET_MODIFY_FONT",
    "HB_GTK_WIDGET_MODIFY_BG", "GTK_WIDGET_MODIFY_FG", "HB_GTK_TREE_MODEL_GET_LONG",
    "GTK_CONTAINER_SET_BORDER_WIDTH", "GDK_SCREEN_WIDTH", "GDK_SCREEN_WIDTH_MM",
    "GTK_ENTRY_SET_ICON_FROM_ICON_NAME", "GTK_WIDGET_GET_SIZE_REQUEST", "GTK_WINDOW_GET_SIZE",
    "GDK_SCREEN_HEIGHT", "GDK_SCREEN_HEIGHT_MM", "GDK_PIXBUF_GET_TYPE", "GLADE_XML_NEW",
    "GTK_TREE_PATH_NEW_FROM_STRING", "MSGINFO", "UTF_8", "_UTF_8", "MEMORY", "HB_GCALL", "CEILING",
    "HB_RANDOM", "CSTR", "HB_JSONENCODE", "HB_JSONDECODE", "HB_SENDMAIL", "TIPCLIENTHTTP"
};

// These are the launcher's own names. Unlike the rest of kSurface, each must be offered, both as
// written and in lower case, and every one of them also appears in kSurface.
const char* const kLauncher[] = {"HBRSCRIPT", "HB_HRBLOAD", "HB_HRBDO", "SPORTS", "GETMAINOPTIONS",
                                 "SPORT_FUNC", "LOTTERY_FUNC", "STIME", "NUNCA"};

// A name counts as offered when the registry has it either as a function or as a class, so widget
// classes such as GBUTTON and plain functions are checked the same way.
bool offered(const std::string& name) { return rt::hasFunction(name) || rt::findClass(name); }

// Missing surface names are only reported; this test fails only on the kLauncher checks below.
TEST(HostSurface, ListsWhatIsNotOfferedYet) {
    // Every registrar runs before the lookups, so they see the whole surface.
    rt::registerSurface();
    std::vector<std::string> missing;
    // The missing names keep kSurface's order, so the printed list follows the array.
    for (const char* name : kSurface)
        if (!offered(name)) missing.push_back(name);
    std::string list;
    // The names are joined with single spaces and no leading blank: for missing PING and CRC32 the
    // list is "PING CRC32".
    for (const auto& m : missing) list += (list.empty() ? "" : " ") + m;
    // The count is printed against std::size(kSurface), and the word "none" stands in when nothing
    // is missing.
    std::cout << "Not offered by name yet (" << missing.size() << " of "
              << std::size(kSurface) << "): " << (list.empty() ? "none" : list) << std::endl;
    // The list is also stored as a test property, which gtest writes into its XML report; an empty
    // value there means nothing is missing.
    RecordProperty("missing", list);

    // Each launcher name is checked as written and again in lower case.
    for (const char* name : kLauncher) {
        EXPECT_TRUE(offered(name)) << name;
        // Case does not matter to callers.
        std::string lower(name);
        // ::tolower runs on each char. The names hold only ASCII letters, digits and underscores,
        // so only the letters change: "HB_HRBLOAD" becomes "hb_hrbload".
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        // A failure here prints the lower-case form, so it can be told apart from a failure of the
        // check above.
        EXPECT_TRUE(offered(lower)) << lower;
    }
}

}  // namespace
