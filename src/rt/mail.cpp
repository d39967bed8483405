// SMTP on libcurl: the envelope, the headers, and a MIME body with the attachments.
#include "rt/mail.h"

#include <curl/curl.h>

#include <cctype>
#include <ctime>
#include <memory>

#include "rt/curl_global.h"
#include "rt/mail_header.h"

namespace rt::mail {

namespace {

// Strips spaces and tabs from both ends, so "  a b\t" gives "a b"; an empty or all-blank text
// gives the empty text.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Any CR or LF counts, so an address holding one is refused before it could begin a new header
// line.
bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Accepts either a bracketed literal of hex digits, colons and dots (so "[::1]" passes but "[]"
// fails the size test), or a name of letters, digits, '.', '-' and '_'. No '/', ':' or '@' can
// therefore reach the URL that send builds.
bool validHost(const std::string& h) {
    if (h.empty()) return false;
    if (h.front() == '[') {  // an IPv6 literal
        if (h.back() != ']' || h.size() < 3) return false;
        for (size_t i = 1; i + 1 < h.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(h[i])) && h[i] != ':' && h[i] != '.')
                return false;
        return true;
    }
    for (char c : h)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

// Checks the charset that goes into encoded words and "text/plain; charset=": 1 to 40 letters,
// digits, '-', '_' or '.'. Anything else makes send fall back to ISO-8859-1.
bool validToken(const std::string& s) {
    if (s.empty() || s.size() > 40) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// RFC 5322 date in English whatever the locale.
std::string mailDate() {
    // Fixed English names are used because strftime would follow the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC; an offset of -19800 gives -330 minutes, printed as
    // "-0530".
    long off = local.tm_gmtoff / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  days[local.tm_wday], local.tm_mday, months[local.tm_mon], local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec, off < 0 ? '-' : '+',
                  (off < 0 ? -off : off) / 60, (off < 0 ? -off : off) % 60);
    return buf;
}

// Declared ahead because its definition follows envelopeAddress, while joinAddresses needs it
// here.
std::string headerAddress(const std::string& s, const std::string& charset);

// Blank entries are skipped, so an empty result means the To or Cc header is left out entirely.
std::string joinAddresses(const std::vector<std::string>& list, const std::string& charset) {
    std::string out;
    for (const auto& a : list) {
        if (trimmed(a).empty()) continue;
        if (!out.empty()) out += ", ";
        out += headerAddress(a, charset);
    }
    return out;
}

// The attachment's name as the recipient sees it: no folders, no quotes or control bytes.
std::string attachmentName(const std::string& name) {
    // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the whole name is
    // kept; "dir\\a.txt" gives "a.txt".
    std::string base = name.substr(name.find_last_of("/\\") + 1);
    std::string out;
    for (char c : base)
        if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != 0x7F) out += c;
    return out.empty() ? "attachment" : out;
}

// Owns the curl handle and everything attached to it, so every early return from send frees them.
// The header list handed to an attachment part is freed by curl with the MIME tree.
struct Easy {
    CURL* h = curl_easy_init();
    curl_mime* mime = nullptr;
    curl_slist* rcpt = nullptr;
    curl_slist* headers = nullptr;
    ~Easy() {
        curl_slist_free_all(headers);
        curl_slist_free_all(rcpt);
        curl_mime_free(mime);
        if (h) curl_easy_cleanup(h);
    }
};

// Stores the reason only when the caller asked for it, and always returns false, so "return
// fail(...)" ends send.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

}  // namespace

// Uses the last "<...>", so "Ann <a@x>" gives "a@x", while a bare "a@x" is kept whole. Blanks,
// brackets, commas, semicolons and quotes are refused, because the result is wrapped in angle
// brackets for MAIL FROM and RCPT TO.
std::string envelopeAddress(const std::string& s) {
    if (hasLineBreak(s)) return {};
    std::string a = trimmed(s);
    size_t lt = a.rfind('<');
    if (lt != std::string::npos) {
        size_t gt = a.find('>', lt);
        if (gt == std::string::npos) return {};
        a = trimmed(a.substr(lt + 1, gt - lt - 1));
    }
    if (a.empty() || a.find_first_of(" \t<>,;\"") != std::string::npos) return {};
    return a;
}

namespace {
// "Name <addr>" for a header: a name with bytes beyond printable ASCII as encoded words.
std::string headerAddress(const std::string& s, const std::string& charset) {
    std::string a = trimmed(s);
    size_t lt = a.rfind('<');
    // A text without '<', or one like "<a@x>" with no name before it, goes out unchanged.
    if (lt == std::string::npos || lt == 0) return a;
    std::string name = trimmed(a.substr(0, lt));
    return headerText(name, charset) + " " + a.substr(lt);
}
}  // namespace

// Every check that needs no network runs before the transfer, each one ending with its own reason.
// Only the final perform touches the server.
bool send(const Message& m, std::string* error) {
    curlGlobalInit();
    if (!validHost(m.server)) return fail(error, "invalid server name");
    if (m.port <= 0 || m.port > 65535) return fail(error, "invalid port");
    std::string from = envelopeAddress(m.from);
    if (from.empty()) return fail(error, "invalid sender address");
    for (const auto* header : {&m.from, &m.replyTo})
        if (hasLineBreak(*header)) return fail(error, "line break in an address");
    std::string charset = validToken(m.charset) ? m.charset : "ISO-8859-1";

    char errbuf[CURL_ERROR_SIZE] = "";  // outlives the handle that writes into it
    Easy e;
    if (!e.h) return fail(error, "out of memory");
    size_t recipients = 0;
    // Each non-blank To, Cc and Bcc entry becomes an envelope recipient, and Bcc appears nowhere
    // else. One invalid entry stops the whole send.
    for (const auto* list : {&m.to, &m.cc, &m.bcc})
        for (const auto& a : *list) {
            if (trimmed(a).empty()) continue;
            std::string addr = envelopeAddress(a);
            if (addr.empty()) return fail(error, "invalid recipient address");
            e.rcpt = curl_slist_append(e.rcpt, ("<" + addr + ">").c_str());
            ++recipients;
        }
    if (recipients == 0) return fail(error, "no recipient");

    std::vector<std::pair<const char*, std::string>> lines = {{"Date", mailDate()},
                                                              {"From", headerAddress(m.from, charset)}};
    if (!joinAddresses(m.to, charset).empty()) lines.emplace_back("To", joinAddresses(m.to, charset));
    if (!joinAddresses(m.cc, charset).empty()) lines.emplace_back("Cc", joinAddresses(m.cc, charset));
    lines.emplace_back("Subject", headerText(m.subject, charset));
    if (!trimmed(m.replyTo).empty()) lines.emplace_back("Reply-To", headerAddress(m.replyTo, charset));
    // The default 3 and any value outside 1 to 5 add no header.
    if (m.priority >= 1 && m.priority <= 5 && m.priority != 3)
        lines.emplace_back("X-Priority", std::to_string(m.priority));
    if (m.readReceipt) lines.emplace_back("Disposition-Notification-To", headerAddress(m.from, charset));
    // Values from headerText may already hold CR LF and a blank between encoded words;
    // foldedHeader keeps those breaks and folds only what remains.
    for (const auto& [name, value] : lines)
        e.headers = curl_slist_append(e.headers, foldedHeader(name, value).c_str());

    e.mime = curl_mime_init(e.h);
    curl_mimepart* body = curl_mime_addpart(e.mime);
    curl_mime_data(body, m.body.data(), m.body.size());
    curl_mime_type(body, ("text/plain; charset=" + charset).c_str());
    std::string enc;
    // The name is lowercased and checked, so "BASE64" becomes base64 while "binary" falls back to
    // quoted-printable.
    for (char c : m.encoding) enc += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (enc != "base64" && enc != "8bit" && enc != "7bit") enc = "quoted-printable";
    curl_mime_encoder(body, enc.c_str());
    for (const auto& a : m.attachments) {
        curl_mimepart* part = curl_mime_addpart(e.mime);
        curl_mime_data(part, a.data.data(), a.data.size());
        // curl would write the name into filename="..." as it is; the header is made here.
        std::string disposition = attachmentDisposition(attachmentName(a.name), charset);
        // The final 1 hands the list to curl, which frees it with the part.
        curl_mime_headers(part, curl_slist_append(nullptr, disposition.c_str()), 1);
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }

    bool implicitTls = m.tls && m.port == 465;
    std::string url = std::string(implicitTls ? "smtps://" : "smtp://") + m.server + ":" +
                      std::to_string(m.port) + "/";
    // libcurl sends the URL's path as the EHLO name, so it must look like a host name.
    if (!m.clientHost.empty()) {
        if (!validHost(m.clientHost)) return fail(error, "invalid client host name");
        url += m.clientHost;
    }
    // Both the connect limit and the whole-transfer limit get the same value.
    long timeout = m.timeoutMs > 0 ? m.timeoutMs : 10000;
    curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps curl from using signals for its time-outs.
    curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e.h, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(e.h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(e.h, CURLOPT_MAIL_FROM, ("<" + from + ">").c_str());
    curl_easy_setopt(e.h, CURLOPT_MAIL_RCPT, e.rcpt);
    curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
    curl_easy_setopt(e.h, CURLOPT_MIMEPOST, e.mime);
    if (m.tls && !implicitTls) curl_easy_setopt(e.h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!m.user.empty()) {
        curl_easy_setopt(e.h, CURLOPT_USERNAME, m.user.c_str());
        curl_easy_setopt(e.h, CURLOPT_PASSWORD, m.password.c_str());
    }
    CURLcode rc = curl_easy_perform(e.h);
    // The error buffer holds curl's detailed message; when it is empty, the generic text for the
    // code is used instead.
    if (rc != CURLE_OK) return fail(error, *errbuf ? errbuf : curl_easy_strerror(rc));
    return true;
}

}  // namespace rt::mail
