// FINDUSER: one login and password checked against the server's users; a wrong pair shakes
// the window it was typed in.
#include <glib.h>
#include <gtk/gtk.h>

#include "kit/kit.h"
#include "kit/obj.h"
#include "link/ssocket.h"
#include "results/decoders.h"
#include "results/tcursor.h"
#include "rt/error.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "shell/kit_build.h"
#include "shell/login.h"

namespace shell {

namespace {

constexpr int kShakeMoves = 30;
constexpr int kShakePauseMs = 10;

// Moves the window through the kit: its GWINDOW Move, or the window itself.
void moveWindow(const rt::Value& window, GtkWidget* w, int x, int y) {
    if (kit::obj::kitObject(window)) rt::send(window, "Move", {rt::Value(x), rt::Value(y)});
    else gtk_window_move(GTK_WINDOW(w), x, y);
}

void shakeWindow(const rt::Value& window) {
    GtkWidget* w = windowWidgetOf(window);
    if (!w) {
        rt::send(window, "Move", {rt::Value(0), rt::Value(0)});  // the runtime's error
        return;
    }
    gint x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(w), &x, &y);
    for (int i = 0; i < kShakeMoves; ++i) {
        int nx = static_cast<int>(x + g_random_double_range(-40, 40));
        int ny = static_cast<int>(y + g_random_double_range(-10, 10));
        moveWindow(window, w, nx, ny);
        kit::sysRefresh();
        g_usleep(kShakePauseMs * 1000);
    }
    moveWindow(window, w, x, y);
}

// The cursor of the reply, or nothing. No reply at all is the decoder's own argument error.
rt::Value decodeReply(const std::optional<std::string>& reply) {
    if (reply) return results::str2Cursor(*reply);
    return rt::call("STR2CURSOR", {rt::Value(), rt::Value("user")});
}

bool asked(const rt::Value& login, const rt::Value& password) {
    if (!login.isText() || !password.isText()) {
        rt::argError(1081, "+", {login, password});
        return false;
    }
    rt::Value sock = rt::readPublic("oSocket");
    const std::string request = findUserRequest(login.text(), password.text());
    if (!sock.isObject()) {
        rt::send(sock, "Send", {rt::Value(request)});  // the runtime's error
        return false;
    }
    net::send(sock.object(), request);
    std::optional<std::string> reply = net::receiveWithin(sock.object());
    // The request held the password: it does not stay in the object for modules to read.
    sock.object()->slot(net::SS_CSEND) = "";
    rt::Value cursor = decodeReply(reply);
    if (!cursor.isObject()) return false;
    rt::Value eof = results::eof(cursor.object());
    return !(eof.isLogical() && eof.logical());
}

}  // namespace

std::string findUserRequest(std::string_view login, std::string_view password) {
    return "S2DSELECT login, passwd, nombres FROM usuario WHERE login = " + rt::sqlQuote(login) +
           " AND passwd = " + rt::sqlQuote(password);
}

bool findUser(const rt::Value& login, const rt::Value& password, const rt::Value& window,
              bool shake) {
    bool found = asked(login, password);
    if (!found && shake) shakeWindow(window);
    return found;
}

namespace {

const rt::SurfaceRegistrar registrar(+[] {
    // FINDUSER(cLogin, cPassword, oWindow, lShake)
    rt::defineFunction("FINDUSER", [](rt::Args& a) -> rt::Value {
        auto at = [&](size_t i) { return i < a.size() ? a[i] : rt::Value(); };
        bool shake = at(3).isLogical() ? at(3).logical() : true;
        return findUser(at(0), at(1), at(2), shake);
    });
});

}  // namespace

}  // namespace shell
