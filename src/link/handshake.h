// The connection sequence INETCONNECTION: connect to the configured server, follow its port
// negotiation, identify the client, take the server clock, set the station up, read the
// agency record and log the station user in, announcing each step on two status labels.
//
// Failed steps restart the sequence (a loop, never recursion) under three counters that are
// never reset during a run, so reconnections share their limits: missing replies to "GPA"
// (the fourth ends the program), zero-port replies to "GPA" (the public variable nInetCount;
// the sixth ends it) and failures of the later steps (the eleventh ends it).
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace net {

// A reply to "GPA" beginning with this word means: stay on the current connection. The
// reference server answers with the same word.
inline constexpr const char* kStayWord = "STAY";
// The version this client reports ("IDV" request, ClientVersion).
inline constexpr const char* kClientVersion = "7.00.00";
// The call-stack frame under which the login request is built and sent. The error log masks
// the arguments of any error raised under it, so the password never shows there.
inline constexpr const char* kLoginRequestFrame = "LOGINREQUEST";

// Runs the sequence with the step label and the port label (see status_label.h); returns when
// oSocket is connected, identified and logged in, or ends the program.
void inetConnection(const rt::Value& stepLabel, const rt::Value& portLabel);

// Registers INETCONNECTION by name (done at start with the host surface).
void defineInetConnection();

// The counters of the port negotiation and of the restarts (nInetCount is a public variable).
struct HandshakeCounters {
    int portAttempts = 0;  // "GPA" requests that got no reply
    int restarts = 0;      // failures of the steps that restart the sequence
};
HandshakeCounters& handshakeCounters();
// Sets both counters and nInetCount back to 0 (for tests; a run never does).
void resetHandshakeCounters();

// The port a text begins with: leading blanks skipped, then digits up to the first other
// character; 0 without digits.
long long portNumber(std::string_view text);
// cVersion from a six-digit version reply: "070000" gives "07.00.00".
std::string versionText(std::string_view reply);

}  // namespace net
