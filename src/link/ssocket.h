// The connection object `SSocket`: the station's one link to the server (one framed request
// line out, one reply line back) plus the station's record for the current connection.
//
// Run-time modules reach it by name (the class function SSOCKET, members and methods by
// message); host code uses the functions below and the slot constants.
//
// The member `oSocket` holds the connection handle as a pointer value: the address of the
// object's native connection, which lives inside the object itself and is closed by Destroy or
// when the object is released. Only its presence matters (a message the class lacks, sent to
// an object with a handle, is answered by Error).
//
// Receive waits for a reply's first byte in slices of 120 seconds and gives up after five of
// them (ten minutes): it then gives no value with error -1 "Timeout" and shuts the connection,
// so that a late reply can never be taken for the answer to a later request; the next Send
// fails and the reconnection rule opens a fresh link.
//
// Send with a text longer than kMaxPlainText (whose bound does not fit the size field) writes
// nothing and returns -1; the error is then EMSGSIZE with the system's text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/room.h"
#include "rt/object.h"
#include "rt/value.h"

namespace net {

// Members in declaration order.
enum SocketSlot : size_t {
    SS_CHOST, SS_NPORT, SS_NERROR, SS_COUTBUFFER, SS_CSEND, SS_LCONNECTED, SS_OSOCKET, SS_LDONE,
    SS_NERRORCODE, SS_CERRORDESC, SS_NTYPE, SS_OTHREADID, SS_CINBUFFER, SS_NSOCKETSTATUS,
    SS_CARGO, SS_CFG, SS_ASOCKETS, SS_IPADDRESS, SS_ATICKET, SS_APEOS, SS_CAGENCIA, SS_CID,
    SS_CNUMTICKET, SS_CUSERID, SS_CUSUARIO, SS_CJUGADOR, SS_CPATH, SS_DNEWDATE, SS_CNEWDATE,
    SS_NITEMS, SS_NTOTALBS, SS_AVENTAS, SS_RIF_COMERCIALIZADORA, SS_DIRECCION_COMERCIALIZADORA,
    SS_COMERCIALIZADORA, SS_CVERSION, SS_CLIENTVERSION, SS_CNOMBRE_INTERNO, SS_CNOMBRE,
    SS_CADUCAN, SS_NPRINTER, SS_NPRNSUP, SS_NPRNINF, SS_NPRNIZQ, SS_NPRNCOLS, SS_NPRNBACK,
    SS_LDIRECT, SS_NPRNPORT, SS_CTICKET, SS_ACFG, SS_APRNCFG, SS_OLBL, SS_OLBL1,
    SS_LCONNET2SERVER, SS_LALLDATASEND, SS_CUID, SS_CSID,
    SS_COUNT
};

// The class, built once per run.
rt::ClassRef socketClass();
// A new object with every member at its value at creation (what SSOCKET() returns).
rt::ObjectRef newSocket();

// New: connects to (host, port) and returns the object. A failed connect shows the stop box
// and ends the program.
rt::ObjectRef connect(const rt::ObjectRef& obj, int port, const std::string& host);
// Send: writes the request line; the length of the escaped frame plus one, -1 when nothing was
// written, -2 after a failed write (the reconnection rule has run by then). A link its peer has
// already closed is not written to: the connection sequence runs first and the request goes
// out on the new object's link, which from then on carries the exchanges of this object too
// (a caller holding it receives the reply there).
int send(const rt::ObjectRef& obj, std::string_view text);
// Send for the connection sequence's own requests: written on this object's link as it is,
// with no connection sequence run first (the sequence restarts itself when no reply comes).
int sendInSequence(const rt::ObjectRef& obj, std::string_view text);
// The same for the usual argument types: exact matches, so that an unqualified call inside
// namespace net is not ambiguous with rt::send (which argument lookup also finds).
inline int send(const rt::ObjectRef& obj, const std::string& text) {
    return net::send(obj, std::string_view(text));
}
inline int send(const rt::ObjectRef& obj, const char* text) {
    return net::send(obj, std::string_view(text));
}
// Receive: the reply text; nothing when the line failed or a framed reply does not inflate.
std::optional<std::string> receive(const rt::ObjectRef& obj);
// The same without fresh buffers for large replies: the text is viewed in the connection's
// line buffer or in `room` (a framed reply inflates there; it only grows, so a caller keeps it
// across replies). Valid until the next receive on the object.
std::optional<std::string_view> receiveInPlace(const rt::ObjectRef& obj, std::string& room);
// The reply line with its escapes reversed, a framed reply not yet inflated (see storedReply and
// decodeUnescapedReply), viewed in the connection's line buffer: valid until the next receive on
// the object. For a caller that decodes it without copying it, and may keep it longer by taking
// it out of that buffer with takeLine.
std::optional<std::span<char>> receiveUnescaped(const rt::ObjectRef& obj);
// Moves the connection's line buffer, with the line last received, into `room`, in exchange for
// the memory `room` held, which the connection reads its next line into.
void takeLine(const rt::ObjectRef& obj, Room& room);
// Receive for an exchange that must not hang for long: the reply's first byte is awaited at
// most the connection's T (see timeoutMs) instead of the five slices. Giving up shuts the
// connection as Receive does, so a late reply never answers a later request.
std::optional<std::string> receiveWithin(const rt::ObjectRef& obj);
// Destroy: marks the object done and closes its connection.
void destroy(const rt::ObjectRef& obj);
// Error / ErrorNo: the last connection error (also stored in cErrorDesc / nErrorCode).
std::string errorText(const rt::ObjectRef& obj);
int errorNo(const rt::ObjectRef& obj);

// T in milliseconds: the larger of the number in oMain["timeout"] and 50000 (50000 when the
// table or the key is missing).
int timeoutMs();
// The T an object took when it connected (0 before New).
int timeoutOf(const rt::ObjectRef& obj);
// The object's socket descriptor, -1 without one (for tests that break a connection).
int socketFd(const rt::ObjectRef& obj);

// Waits that tests shorten. Defaults: slices of 120000 ms, five of them, T from the settings.
struct Timing {
    int sliceMs = 120000;
    int slices = 5;
    int timeoutOverrideMs = 0;  // when above 0, used as T by connections made afterwards
};
void setTiming(const Timing& t);
const Timing& timing();

}  // namespace net
