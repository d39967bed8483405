// The printer configuration window under a real display, against the reference server (and a
// scripted one where the reference cannot give the case), with a private print scheduler for
// the default-printer list and the next ticket's bytes.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "commands.h"
#include "kit/obj.h"
#include "kit/placed.h"
#include "link/ssocket.h"
#include "listener.h"
#include "print/conf_printer_dialog.h"
#include "print/esc_codes.h"
#include "print_fixture.h"
#include "result_block.h"
#include "rt/registry.h"
#include "store.h"
#include "support/fake_server.h"
#include "support/gui_fixture.h"
#include "support/recording_errors.h"
#include "support/in_process_server.h"
#include "support/operator_input.h"

namespace {

namespace fs = std::filesystem;
using print::PrinterDialog;

GtkWidget* gtkOf(const rt::ObjectRef& o) { return kit::obj::widgetOf(rt::Value(o)); }

std::string text(const rt::ObjectRef& entry) { return print::entryText(entry); }
bool enabled(const rt::ObjectRef& o) { return gtk_widget_get_sensitive(gtkOf(o)); }
bool visible(const rt::Value& o) { return gtk_widget_get_visible(kit::obj::widgetOf(o)); }

// The font and base colour a widget was given (its modifier style).
std::string fontOf(const rt::ObjectRef& o) {
    GtkRcStyle* rc = gtk_widget_get_modifier_style(gtkOf(o));
    if (!rc->font_desc) return "";
    char* s = pango_font_description_to_string(rc->font_desc);
    std::string out(s);
    g_free(s);
    return out;
}
std::string colourOf(const rt::ObjectRef& o, GtkRcFlags flag) {
    GtkRcStyle* rc = gtk_widget_get_modifier_style(gtkOf(o));
    if (!(rc->color_flags[GTK_STATE_NORMAL] & flag)) return "";
    const GdkColor& c = flag == GTK_RC_BASE ? rc->base[GTK_STATE_NORMAL] : rc->text[GTK_STATE_NORMAL];
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
    return buf;
}
std::string baseOf(const rt::ObjectRef& o) { return colourOf(o, GTK_RC_BASE); }
std::string textColourOf(const rt::ObjectRef& o) { return colourOf(o, GTK_RC_TEXT); }

// What the window system sends an entry that gains or loses the keyboard focus.
void sendFocus(const rt::ObjectRef& o, bool in) {
    GtkWidget* w = gtkOf(o);
    GdkEvent* ev = gdk_event_new(GDK_FOCUS_CHANGE);
    ev->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    ev->focus_change.in = in;
    gtk_widget_send_focus_change(w, ev);
    gdk_event_free(ev);
}

void pressWindowClose(const rt::ObjectRef& window) {
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtkOf(window))));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
}

// A press of the dialog's button with the pointer, where the operator sees it.
::testing::AssertionResult click(const rt::ObjectRef& button) { return support::pointerClick(gtkOf(button)); }

// The operator's typing into an entry: a click on it, all its text selected, the new text typed.
void typeInto(const rt::ObjectRef& entry, const std::string& text) {
    ASSERT_TRUE(click(entry));
    support::pressKeys({GDK_Control_L, GDK_a});
    support::typeKeys(text);
}
// The same into a number entry, which takes digits only (Ctrl+A does not reach it): the old
// digits are erased from the end.
void typeNumberInto(const rt::ObjectRef& entry, const std::string& text) {
    ASSERT_TRUE(click(entry));
    support::pressKeys({GDK_End});
    for (size_t n = print::entryText(entry).size(); n > 0; --n) support::pressKeys({GDK_BackSpace});
    support::typeKeys(text);
}

TEST(DialogFonts, SizesScaleAndAreRightAlignedInTheirWidth) {
    struct Case {
        double f;
        const char *row, *entry, *frame;
    };
    const Case cases[] = {
        {1, "Microsoft Sans serif Bold  8", "Microsoft Sans serif Bold   8", "Courier New Bold   5"},
        {1.5, "Microsoft Sans serif Bold 12", "Microsoft Sans serif Bold  12", "Courier New Bold   8"},
        {0.8, "Microsoft Sans serif Bold  6", "Microsoft Sans serif Bold   6", "Courier New Bold   4"},
    };
    for (const Case& c : cases) {
        print::DialogFonts fonts = print::dialogFonts(c.f);
        EXPECT_EQ(fonts.row, c.row) << c.f;
        EXPECT_EQ(fonts.entry, c.entry) << c.f;
        EXPECT_EQ(fonts.frame, c.frame) << c.f;
    }
}

class ConfPrinterTest : public printtest::PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        ASSERT_TRUE(support::startGui()) << "these tests need a display (run under Xvfb)";
        server_ = std::make_unique<support::InProcessServer>(work);

        settings = rt::publicVar("oMain").hash();
        settings->set("idRSA", "RSA-0001");
        rt::HashRef info = rt::newHash();
        info->set("printlogo", true);
        info->set("printqr", false);
        info->set("modelSport", "2");
        settings->set("datainfo", info);
        connectTo(static_cast<uint16_t>(server_->port()));
        makeMainWindow();
    }
    void TearDown() override {
        if (sock) net::destroy(sock);
        if (GtkWidget* w = gtkOf(mainWindow)) gtk_widget_destroy(w);
        server_.reset();
        for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
        PrintTest::TearDown();
    }

    // Station 001 of agency AG0001 with printer number 1 and the demo margins.
    void connectTo(uint16_t port) {
        if (sock) net::destroy(sock);
        sock = net::newSocket();
        net::connect(sock, port, "127.0.0.1");
        sock->slot(net::SS_CAGENCIA) = "AG0001";
        sock->slot(net::SS_CID) = "001";
        sock->slot(net::SS_NPRINTER) = 1;
        sock->slot(net::SS_NPRNSUP) = 0;
        sock->slot(net::SS_NPRNINF) = 5;
        sock->slot(net::SS_NPRNIZQ) = 0;
        sock->slot(net::SS_NPRNCOLS) = 40;
        rt::declarePublic("oSocket", sock);
    }

    // The main module's window: OWIN with its scale factors, and aHBox's three boxes (box 3
    // hidden, as a main module keeps it).
    void makeMainWindow() {
        mainWindow = kit::obj::newPlaced("GWINDOW", {"Principal"});
        mainWindow->slot(kit::obj::kACargo) = rt::newArray({rt::Value(), rt::Value(), rt::Value(), rt::Value(), 1, 1});
        rt::ObjectRef outer = kit::obj::newPlaced("GBOXVH", {true, false, 0}, {mainWindow});
        rt::ArrayRef boxes = rt::newArray();
        for (int i = 0; i < 3; ++i) boxes->add(rt::Value(kit::obj::newPlaced("GBOXVH", {false, false, 0}, {outer})));
        rt::send(mainWindow, "Show");
        rt::send(boxes->items[2], "Hide");
        rt::declarePublic("OWIN", mainWindow);
        rt::declarePublic("oWnd", false);
        rt::declarePublic("aHBox", boxes);
        rt::declarePublic("oVBoxMainBtn2", false);
        box = boxes;
    }

    // Opens the dialog and runs `body` on it from its loop; a dialog still open afterwards is
    // closed. False when no dialog opened.
    bool withDialog(const std::function<void(PrinterDialog&)>& body) {
        support::Deadline deadline(30000);
        auto ran = std::make_shared<bool>(false);
        auto waiting = std::make_shared<bool>(true);
        support::later(10, [ran, waiting, body] {
            PrinterDialog* d = print::openPrinterDialog();
            if (!*waiting || !d) return;
            *ran = true;
            body(*d);
            if (print::openPrinterDialog() && gtkOf(d->window)) rt::send(d->window, "End");
        });
        rt::call("CONF_PRINTER");
        *waiting = false;
        return *ran;
    }

    std::map<std::string, std::string> row(const std::string& sql) {
        server::QueryResult r = server_->store().query(sql);
        std::map<std::string, std::string> out;
        EXPECT_TRUE(r.ok && r.rows.size() == 1) << sql;
        if (!r.ok || r.rows.size() != 1) return out;
        for (size_t i = 0; i < r.columns.size(); ++i) out[r.columns[i].name] = r.rows[0][i];
        return out;
    }
    std::map<std::string, std::string> stationRow(int id) {
        return row("SELECT esc_codes, columnas, width, superior, inferior, impresora, printer, c_eol, "
                   "char_cut, defaultprint FROM taquilla WHERE idtaquilla = " + std::to_string(id));
    }
    std::map<std::string, std::string> userRow(int id) {
        return row("SELECT modelo_an, modelo_sp, printlogo, printqr FROM usuario WHERE taquilla = " +
                   std::to_string(id));
    }
    void execute(const std::string& sql) {
        std::string error;
        ASSERT_TRUE(server_->store().execute({sql}, error)) << error;
    }

    rt::HashRef settings;
    rt::ObjectRef sock, mainWindow;
    rt::ArrayRef box;
    std::unique_ptr<support::InProcessServer> server_;
};

TEST_F(ConfPrinterTest, OpensOnTheOwnStationAndSalirRestoresTheBoxes) {
    printtest::Sink sink;
    addRawQueue("alpha", sink);
    addRawQueue("beta", sink);
    rt::Value outer;
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        GtkWindow* win = GTK_WINDOW(gtkOf(d.window));
        EXPECT_STREQ(gtk_window_get_title(win), " TARVELINO RSA-0001 Código AG0001 Taquilla 001");
        EXPECT_TRUE(gtk_window_get_modal(win));
        EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(win)), gtkOf(mainWindow));
        EXPECT_EQ(gtk_window_get_type_hint(win), GDK_WINDOW_TYPE_HINT_DIALOG);
        int w = 0, h = 0;
        gtk_widget_get_size_request(GTK_WIDGET(win), &w, &h);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 768);
        EXPECT_FALSE(visible(box->items[0]));
        EXPECT_TRUE(visible(box->items[2]));
        outer = rt::publicVar("oVBoxMainBtn2");
        EXPECT_TRUE(outer.isObject() && outer.object() == d.outerBox);

        // The own station's values, read at opening.
        EXPECT_EQ(rt::send(d.stationList, "GetActiveText").text(), "1");
        EXPECT_EQ(rt::send(d.stationList, "Count").num(), 3);
        EXPECT_EQ(print::listPosition(d.modelList), 1);
        EXPECT_EQ(rt::send(d.printerList, "Count").num(), 2);
        EXPECT_EQ(rt::send(d.printerList, "GetActiveText").text(), "alpha");
        EXPECT_EQ(rt::send(d.printerList, "GetActiveText").text(), "alpha");
        EXPECT_EQ(text(d.columns), "40");
        EXPECT_EQ(text(d.bottom), "5");
        EXPECT_EQ(text(d.eol), "10");
        EXPECT_EQ(text(d.cut), "29 86 48");
        EXPECT_EQ(text(d.back), "");
        EXPECT_EQ(print::listPosition(d.ticketModel), 2);
        EXPECT_TRUE(rt::send(d.logo, "GetActive").logical());
        EXPECT_FALSE(rt::send(d.qr, "GetActive").logical());
        EXPECT_EQ(text(d.codes[1]), "27 51 2");
        EXPECT_EQ(text(d.codes[19]), "27 106 30");
        for (const rt::ObjectRef& c : d.codes) EXPECT_FALSE(enabled(c));

        // Fonts at the design scale, sizes, and the code entries' colours without the focus.
        int mw = 0;
        gtk_widget_get_size_request(gtkOf(d.modelList), &mw, nullptr);
        EXPECT_EQ(mw, 175);
        EXPECT_EQ(fontOf(d.modelList), "Microsoft Sans serif Bold 8");
        EXPECT_EQ(fontOf(d.ticketModel), "Courier New Bold 5");
        EXPECT_EQ(fontOf(d.codes[0]), "Microsoft Sans serif Bold 8");
        EXPECT_EQ(baseOf(d.codes[0]), "#FFFFC1");
        // With the focus a code entry turns cyan with red text in the row font; without it
        // back to pale yellow, black, the entry font.
        sendFocus(d.codes[3], true);
        EXPECT_EQ(baseOf(d.codes[3]), "#6EE3E1");
        EXPECT_EQ(textColourOf(d.codes[3]), "#FF0000");
        EXPECT_EQ(fontOf(d.codes[3]), "Microsoft Sans serif Bold 8");
        EXPECT_EQ(baseOf(d.codes[4]), "#FFFFC1");
        sendFocus(d.codes[3], false);
        EXPECT_EQ(baseOf(d.codes[3]), "#FFFFC1");
        EXPECT_EQ(textColourOf(d.codes[3]), "#000000");

        EXPECT_TRUE(click(d.exitButton));
        EXPECT_TRUE(visible(box->items[0]));
        EXPECT_FALSE(visible(box->items[2]));
    }));
    EXPECT_EQ(settings->at("fontsize").text(), "9");
    EXPECT_EQ(settings->at("printrawmode").text(), "YES");
    EXPECT_EQ(settings->at("char_init").text(), "27 64");
    EXPECT_EQ(print::openPrinterDialog(), nullptr);
    EXPECT_TRUE(rt::publicVar("oVBoxMainBtn2").same(outer));  // kept, its widget gone
    EXPECT_EQ(kit::obj::widgetOf(outer), nullptr);
}

TEST_F(ConfPrinterTest, ThePrinterNumberPicksTheModelAtOpening) {
    // Stored codes that no model row carries.
    execute("UPDATE taquilla SET esc_codes = 'a:=1 2,b:=3' WHERE idtaquilla = 1");
    struct Case {
        int printer, position;
        std::string columns, code1, code2;
        bool editable;
    };
    const Case cases[] = {
        {1, 1, "40", "1 2", "3", false},           // no change: the stored columns and codes
        {2, 2, "30", "27 64", "27 51 2", false},   // the 57 mm model
        {8, 8, "40", "1 2", "3", true},            // "Personal": its own codes, open for typing
        {18, 0, "40", "1 2", "3", false},          // no such model: nothing selected or changed
    };
    for (const Case& c : cases) {
        sock->slot(net::SS_NPRINTER) = c.printer;
        ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
            EXPECT_EQ(print::listPosition(d.modelList), c.position) << c.printer;
            EXPECT_EQ(text(d.columns), c.columns) << c.printer;
            EXPECT_EQ(text(d.codes[0]), c.code1) << c.printer;
            EXPECT_EQ(text(d.codes[1]), c.code2) << c.printer;
            EXPECT_EQ(text(d.codes[2]), print::escCodeNames()[2].defaultCode) << c.printer;
            EXPECT_EQ(enabled(d.codes[0]), c.editable) << c.printer;
            EXPECT_EQ(enabled(d.codes[19]), c.editable) << c.printer;
        }));
    }
}

TEST_F(ConfPrinterTest, TheWindowManagersCloseRestoresTheBoxesAndASecondOpeningWorks) {
    for (int opening = 0; opening < 2; ++opening) {
        // The second time the main window runs at twice the design width.
        if (opening == 1)
            mainWindow->slot(kit::obj::kACargo) = rt::newArray({rt::Value(), rt::Value(), rt::Value(), rt::Value(), 2, 1.5});
        ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
            EXPECT_FALSE(visible(box->items[0]));
            int w = 0;
            gtk_widget_get_size_request(gtkOf(d.modelList), &w, nullptr);
            EXPECT_EQ(w, opening == 0 ? 175 : 350);
            EXPECT_EQ(fontOf(d.modelList), opening == 0 ? "Microsoft Sans serif Bold 8" : "Microsoft Sans serif Bold 16");
            pressWindowClose(d.window);
        }));
        EXPECT_TRUE(visible(box->items[0]));
        EXPECT_FALSE(visible(box->items[2]));
    }
    // A box that a module left in oVBoxMainBtn2 and that still lives goes at the next opening.
    rt::ObjectRef left = kit::obj::newPlaced("GBOXVH", {true, false, 0}, {box->items[1]});
    rt::declarePublic("oVBoxMainBtn2", left);
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        EXPECT_EQ(gtkOf(left), nullptr);
        EXPECT_TRUE(rt::publicVar("oVBoxMainBtn2").same(rt::Value(d.outerBox)));
    }));
}

TEST_F(ConfPrinterTest, ALoadWithoutARowRaisesTheErrorBeforeAnyBoxIsTouched) {
    sock->slot(net::SS_CID) = "009";
    testsupport::RecordingErrors errors;
    EXPECT_FALSE(withDialog([](PrinterDialog&) {}));
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].genCode, rt::EG_BOUND);
    EXPECT_TRUE(visible(box->items[0]));
    EXPECT_FALSE(visible(box->items[2]));
    EXPECT_TRUE(rt::publicVar("oVBoxMainBtn2").same(rt::Value(false)));
}

TEST_F(ConfPrinterTest, SavingTheOwnStationReachesTheTablesAndTheNextTicket) {
    printtest::Sink sink;
    addRawQueue("alpha", sink);
    addRawQueue("beta", sink);
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        print::setListPosition(d.modelList, 8);  // "Personal": the codes can be typed
        ASSERT_TRUE(enabled(d.codes[0]));
        rt::send(d.codes[0], "SetText", {"27 '64"});  // a quote in a code text
        rt::send(d.top, "SetText", {"3"});
        rt::send(d.bottom, "SetText", {"2"});
        rt::send(d.left, "SetText", {"4"});
        rt::send(d.columns, "SetText", {"48"});
        rt::send(d.eol, "SetText", {"13 10"});
        rt::send(d.cut, "SetText", {"27 105"});
        print::setListPosition(d.printerList, 2);
        print::setListPosition(d.ticketModel, 1);
        rt::send(d.qr, "SetActive", {true});
        EXPECT_TRUE(click(d.saveButton));
        EXPECT_EQ(text(d.columns), "48");  // the window stays as it was
    }));
    auto t = stationRow(1);
    EXPECT_EQ(t["ESC_CODES"], settings->at("esc_codes").text());
    EXPECT_EQ(t["ESC_CODES"].substr(0, 38), "cINIT_PRINTER:=27 '64,cINCHLINESPACING");
    EXPECT_EQ(t["COLUMNAS"], "48");
    EXPECT_EQ(t["WIDTH"], "48");
    EXPECT_EQ(t["SUPERIOR"], "3");
    EXPECT_EQ(t["INFERIOR"], "2");
    EXPECT_EQ(t["IMPRESORA"], "8");
    EXPECT_EQ(t["PRINTER"], "8");
    EXPECT_EQ(t["C_EOL"], "13 10");
    EXPECT_EQ(t["CHAR_CUT"], "27 105");
    EXPECT_EQ(t["DEFAULTPRINT"], "2");
    auto u = userRow(1);
    EXPECT_EQ(u["MODELO_AN"], "1");
    EXPECT_EQ(u["MODELO_SP"], "1");
    EXPECT_EQ(u["PRINTLOGO"], "1");
    EXPECT_EQ(u["PRINTQR"], "1");
    EXPECT_EQ(sock->slot(net::SS_NPRINTER).num(), 8);
    EXPECT_EQ(sock->slot(net::SS_NPRNIZQ).num(), 4);

    // The next ticket ends with the new feed lines and cut.
    rt::call("PRINTTEXT", {rt::Value("TICKET")});
    std::vector<std::string> jobs = sink.waitFor(1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], "TICKET \r\n \r\n\x1bi");
}

// The operator's round: the end-of-line and cut codes typed with the keyboard, "Guardar" and
// "Salir" pressed with the pointer where the window shows them; the server holds the save and
// the next opening shows it again.
TEST_F(ConfPrinterTest, ASaveByThePointerReachesTheServerAndComesBackAtTheNextOpening) {
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        ASSERT_TRUE(support::focusWindow(gtkOf(d.window)));
        typeInto(d.eol, "13 10");
        typeInto(d.cut, "27 109");
        EXPECT_EQ(text(d.eol), "13 10");
        ASSERT_TRUE(click(d.saveButton));
        EXPECT_EQ(stationRow(1)["C_EOL"], "13 10") << "saved while the window is open";
        EXPECT_TRUE(click(d.exitButton));
        EXPECT_EQ(gtkOf(d.window), nullptr) << "Salir closed the window";
    }));
    auto t = stationRow(1);
    EXPECT_EQ(t["C_EOL"], "13 10");
    EXPECT_EQ(t["CHAR_CUT"], "27 109");
    EXPECT_EQ(settings->at("char_cut").text(), "\x1bm");
    EXPECT_TRUE(visible(box->items[0]));

    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        EXPECT_EQ(text(d.eol), "13 10");
        EXPECT_EQ(text(d.cut), "27 109");
        EXPECT_TRUE(click(d.exitButton));
    }));
}

// With "Personal" chosen, the codes and column count the operator typed and saved are what the
// next opening shows, and a save there that changes only a margin keeps them.
TEST_F(ConfPrinterTest, PersonalCodesSavedByThePointerSurviveTheNextOpeningAndSave) {
    sock->slot(net::SS_NPRINTER) = 8;
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        ASSERT_TRUE(support::focusWindow(gtkOf(d.window)));
        ASSERT_TRUE(enabled(d.codes[1]));
        typeInto(d.codes[1], "27 51 24");
        typeNumberInto(d.columns, "48");
        ASSERT_TRUE(click(d.saveButton));
        EXPECT_TRUE(click(d.exitButton));
    }));
    ASSERT_EQ(stationRow(1)["ESC_CODES"].substr(0, 51), "cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 24,cLE");
    ASSERT_EQ(stationRow(1)["COLUMNAS"], "48");

    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        ASSERT_TRUE(support::focusWindow(gtkOf(d.window)));
        EXPECT_EQ(print::listPosition(d.modelList), 8);
        EXPECT_EQ(text(d.codes[1]), "27 51 24");
        EXPECT_EQ(text(d.columns), "48");
        for (const rt::ObjectRef& c : d.codes) EXPECT_TRUE(enabled(c));
        typeNumberInto(d.top, "3");
        ASSERT_TRUE(click(d.saveButton));
        EXPECT_TRUE(click(d.exitButton));
    }));
    auto t = stationRow(1);
    EXPECT_EQ(t["ESC_CODES"].substr(0, 51), "cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 24,cLE");
    EXPECT_EQ(t["ESC_CODES"], settings->at("esc_codes").text());
    EXPECT_EQ(t["COLUMNAS"], "48");
    EXPECT_EQ(t["SUPERIOR"], "3");
    EXPECT_EQ(t["IMPRESORA"], "8");
}

TEST_F(ConfPrinterTest, ChoosingAnotherStationShowsAndSavesItsSettingsOnly) {
    const auto own = stationRow(1);
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        print::setListPosition(d.stationList, 2);
        EXPECT_EQ(text(d.codes[1]), "27 51 17");  // station 2's stored codes
        EXPECT_EQ(text(d.eol), "13 10");
        rt::send(d.columns, "SetText", {"36"});
        rt::send(d.cut, "SetText", {"29 'V'"});
        EXPECT_TRUE(click(d.saveButton));
    }));
    auto t = stationRow(2);
    EXPECT_EQ(t["COLUMNAS"], "36");
    EXPECT_EQ(t["CHAR_CUT"], "29 'V'");
    EXPECT_EQ(t["C_EOL"], "13 10");
    EXPECT_EQ(t["ESC_CODES"].substr(0, 55), "cINIT_PRINTER:=27 64,cINCHLINESPACING:=27 51 17,cLEFT_J");
    EXPECT_EQ(userRow(2)["PRINTLOGO"], "1");
    EXPECT_EQ(stationRow(1), own);
    EXPECT_EQ(sock->slot(net::SS_NPRNCOLS).num(), 40);
    EXPECT_EQ(settings->at("ceol").text(), "\n");
    EXPECT_EQ(settings->at("char_cut").text(), "");
}

TEST_F(ConfPrinterTest, WithoutPrintersNoneIsSelectedAndTheSaveStoresZero) {
    useNoScheduler();
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        EXPECT_EQ(rt::send(d.printerList, "Count").num(), 0);
        EXPECT_EQ(print::listPosition(d.printerList), 0);
        EXPECT_TRUE(click(d.saveButton));
    }));
    EXPECT_EQ(stationRow(1)["DEFAULTPRINT"], "0");
    EXPECT_EQ(settings->at("defaultprint").num(), 0);
}

// The own station is not among the agency's ids (the scripted server gives other ids): the
// list opens at its first station, and choosing nothing sends nothing more.
TEST_F(ConfPrinterTest, AStationNotInTheListOpensAtTheFirstStation) {
    test::FakeServer fake;
    connectTo(fake.port());
    sock->slot(net::SS_CID) = "007";
    fake.push(test::Action::framed(server::encodeResultBlock(
        {{"CHAR_INIT", 'C', 5}, {"FONTSIZE", 'C', 2}, {"PRINTRAW", 'L', 1}, {"C_EOL", 'C', 5},
         {"CHAR_CUT", 'C', 8}, {"ESC_CODES", 'C', 20}},
        {{"27 64", "9", "0", "10", "29 86 48", ""}})));
    fake.push(test::Action::framed(server::encodeResultBlock({{"IDTAQUILLA", 'N', 3}}, {{"2"}, {"3"}})));
    ASSERT_TRUE(withDialog([&](PrinterDialog& d) {
        EXPECT_EQ(print::listPosition(d.stationList), 1);
        EXPECT_EQ(rt::send(d.stationList, "GetActiveText").text(), "2");
        EXPECT_EQ(print::readForm(d).stationId, 2);
    }));
    ASSERT_EQ(fake.texts().size(), 2u);
    EXPECT_NE(fake.texts()[0].find("t.idtaquilla = 7 "), std::string::npos) << fake.texts()[0];
    EXPECT_EQ(settings->at("printrawmode").text(), "NO");
}

}  // namespace
