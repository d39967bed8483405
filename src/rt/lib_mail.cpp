// HB_SENDMAIL for run-time modules:
//
//   HB_SENDMAIL(cServer, nPort, cFrom, xTo, xCC, xBCC, cBody, cSubject, aFiles, cUser, cPass,
//               cPopServer, nPriority, lRead, xTrace, lPopAuth, lNoAuth, nTimeOut, cReplyTo,
//               lTLS, cSMTPPass, cCharset, cEncoding, cClientHost) -> lSent
//
// Recipients are an array of addresses or one text of addresses separated by commas or
// semicolons. Attachments are file names, or {cName, cContent} pairs. The time-out is in
// milliseconds. Header texts and attachment names beyond printable ASCII go out encoded in
// cCharset, and long header lines folded, so that every header line is 7-bit and at most 998
// bytes long. Authentication over POP before SMTP (cPopServer, lPopAuth) is not offered, and
// there is no protocol trace (xTrace), so the password never reaches a log.
#include <string>
#include <vector>

#include "rt/mail.h"
#include "rt/registry.h"
#include "rt/regular_file.h"
#include "rt/text.h"

namespace rt {

namespace {

const Value& arg(const Args& a, size_t i) {
    static const Value none;
    return i < a.size() ? a[i] : none;
}

std::string textArg(const Args& a, size_t i) {
    return arg(a, i).isText() ? std::string(arg(a, i).text()) : std::string();
}

// Splits at commas and semicolons that stand outside quotes and angle brackets.
void splitAddresses(std::string_view s, std::vector<std::string>& out) {
    std::string cur;
    bool quoted = false;
    int angle = 0;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '<') ++angle;
        else if (!quoted && c == '>' && angle > 0) --angle;
        if (!quoted && angle == 0 && (c == ',' || c == ';')) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
}

std::vector<std::string> addresses(const Value& v) {
    std::vector<std::string> out;
    if (v.isText()) splitAddresses(v.text(), out);
    else if (v.isArray())
        for (const Value& item : v.array()->items)
            if (item.isText()) splitAddresses(item.text(), out);
    return out;
}

// False when a named file cannot be read.
bool attachments(const Value& v, std::vector<mail::Attachment>& out) {
    if (!v.isArray()) return true;
    for (const Value& item : v.array()->items) {
        if (item.isText()) {
            std::string path(item.text());
            std::string data;
            if (!readRegularFile(path, data)) return false;
            out.push_back({path, std::move(data)});
        } else if (item.isArray() && item.array()->size() >= 2 && item.array()->at(2).isText()) {
            const Value& name = item.array()->at(1);
            out.push_back({name.isText() ? std::string(name.text()) : std::string(),
                           std::string(item.array()->at(2).text())});
        }
    }
    return true;
}

Value sendMail(Args& a) {
    mail::Message m;
    m.server = textArg(a, 0);
    if (arg(a, 1).isNumber() && arg(a, 1).integer() > 0) m.port = static_cast<long>(arg(a, 1).integer());
    m.from = textArg(a, 2);
    m.to = addresses(arg(a, 3));
    m.cc = addresses(arg(a, 4));
    m.bcc = addresses(arg(a, 5));
    m.body = textArg(a, 6);
    m.subject = textArg(a, 7);
    if (!attachments(arg(a, 8), m.attachments)) return false;
    bool noAuth = arg(a, 16).isLogical() && arg(a, 16).logical();
    if (!noAuth) {
        m.user = textArg(a, 9);
        m.password = textArg(a, 20).empty() ? textArg(a, 10) : textArg(a, 20);
    }
    if (arg(a, 12).isNumber()) m.priority = static_cast<int>(arg(a, 12).integer());
    m.readReceipt = arg(a, 13).isLogical() && arg(a, 13).logical();
    if (arg(a, 17).isNumber() && arg(a, 17).integer() > 0)
        m.timeoutMs = static_cast<long>(arg(a, 17).integer());
    m.replyTo = textArg(a, 18);
    m.tls = arg(a, 19).isLogical() && arg(a, 19).logical();
    if (!textArg(a, 21).empty()) m.charset = textArg(a, 21);
    if (!textArg(a, 22).empty()) m.encoding = textArg(a, 22);
    m.clientHost = textArg(a, 23);
    return mail::send(m);
}

void registerMail() { defineFunction("HB_SENDMAIL", sendMail); }

const SurfaceRegistrar registrar(registerMail);

}  // namespace

}  // namespace rt
