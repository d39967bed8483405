// Mail over SMTP (libcurl): what HB_SENDMAIL sends.
#pragma once

#include <string>
#include <vector>

namespace rt::mail {

struct Attachment {
    std::string name;  // the file name the recipient sees (without folders)
    std::string data;
};

struct Message {
    std::string server;
    long port = 25;
    std::string from;  // "addr" or "Name <addr>"
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::string body;
    std::vector<Attachment> attachments;
    std::string user, password;  // authentication when the user is not empty
    bool tls = false;            // STARTTLS (or implicit TLS on port 465), certificate checked
    long timeoutMs = 10000;      // bounds the whole exchange, the connect included
    std::string replyTo;
    int priority = 3;          // 1 (highest) to 5; 3 adds no header
    bool readReceipt = false;  // asks for a read notification to the sender
    std::string charset = "ISO-8859-1";
    std::string encoding = "quoted-printable";  // of the body: also "base64", "8bit", "7bit"
    std::string clientHost;                     // the name given in EHLO; curl's when empty
};

// Sends the message. False on any failure, with the reason in `error` (never a password);
// never takes longer than the time-out.
bool send(const Message& m, std::string* error = nullptr);

// The address inside "Name <addr>", or the trimmed text. Empty when it holds a line break or
// is no single address.
std::string envelopeAddress(const std::string& s);

}  // namespace rt::mail
