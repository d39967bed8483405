// HB_SENDMAIL against a loopback SMTP server that the test starts (aiosmtpd): the message read
// back with its subject, recipients and attachments; authentication; what is refused; the
// time-out.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/mail.h"
#include "rt/registry.h"
#include "rt/text.h"
#include "support/child_process.h"
#include "support/loopback_servers.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUser = "station001";
const char* const kPassword = "s3cret-Pa55";

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::vector<std::string> texts(const rt::Value& v) {
    std::vector<std::string> out;
    if (v.isArray())
        for (const auto& item : v.array()->items) out.emplace_back(item.text());
    return out;
}

class Mail : public ::testing::Test {
protected:
    void SetUp() override {
        rt::registerSurface();
        ASSERT_TRUE(sink_.ready()) << "the SMTP sink did not start";
    }

    rt::Value received(int n, int waitMs = 5000) { return sink_.message(n, waitMs); }

    // HB_SENDMAIL's 24 arguments, filled by position (index = argument number - 1).
    rt::Args args() {
        rt::Args a(24);
        a[0] = "127.0.0.1";
        a[1] = sink_.port();
        a[2] = "Station 001 <station@example.com>";
        a[3] = rt::newArray({rt::Value("ops@example.com")});
        a[6] = "body";
        a[7] = "subject";
        a[9] = kUser;
        a[10] = kPassword;
        a[17] = 5000;
        return a;
    }

    test::SmtpSink sink_{kUser, kPassword};
};

TEST_F(Mail, SendsWithAuthenticationRecipientsSubjectAndAttachments) {
    std::string binary;
    for (int c = 0; c < 256; ++c) binary += static_cast<char>(c);
    std::string file = sink_.dir() + "/cierre.txt";
    ASSERT_TRUE(rt::writeFile(file, "cierre del dia\n"));

    rt::Args a = args();
    a[3] = rt::newArray({rt::Value("ops@example.com"), rt::Value("Jos\xe9 <boss@example.com>")});
    a[4] = "audit@example.com";  // a text of addresses
    a[5] = rt::newArray({rt::Value("hidden@example.com")});
    a[6] = "Total del d\xed" "a: 100\r\nSegunda l\xednea";
    a[7] = "Cierre de caja \xe1rea 7";  // Latin-1, the default charset
    a[8] = rt::newArray({rt::Value(file), rt::Value(rt::newArray({rt::Value("report.bin"), rt::Value(binary)}))});
    a[12] = 1;  // highest priority
    a[18] = "replies@example.com";
    ASSERT_TRUE(rt::call("HB_SENDMAIL", a).logical());

    rt::Value m = received(1);
    ASSERT_TRUE(m.isHash());
    const rt::Hash& h = *m.hash();
    EXPECT_EQ(h.at("from").text(), "station@example.com");
    EXPECT_EQ(texts(h.at("rcpt")), (std::vector<std::string>{"ops@example.com", "boss@example.com",
                                                              "audit@example.com",
                                                              "hidden@example.com"}));
    EXPECT_EQ(h.at("subject").text(), "Cierre de caja \xc3\xa1rea 7");  // decoded, as UTF-8
    EXPECT_EQ(h.at("to").text(), "ops@example.com, Jos\xc3\xa9 <boss@example.com>");
    EXPECT_EQ(h.at("cc").text(), "audit@example.com");
    std::string body(h.at("body").text());
    std::erase(body, '\r');
    EXPECT_EQ(body, "Total del d\xc3\xad" "a: 100\nSegunda l\xc3\xadnea");  // Latin-1 read back
    ASSERT_EQ(h.at("attachments").array()->size(), 2u);
    const rt::Hash& first = *h.at("attachments").array()->at(1).hash();
    const rt::Hash& second = *h.at("attachments").array()->at(2).hash();
    EXPECT_EQ(first.at("name").text(), "cierre.txt");
    EXPECT_EQ(first.at("hex").text(), hex("cierre del dia\n"));
    EXPECT_EQ(second.at("name").text(), "report.bin");
    EXPECT_EQ(second.at("hex").text(), hex(binary));

    std::string raw(h.at("raw").text());
    EXPECT_NE(raw.find("X-Priority: 1"), std::string::npos);
    EXPECT_NE(raw.find("Reply-To: replies@example.com"), std::string::npos);
    EXPECT_NE(raw.find("Date: "), std::string::npos);
    EXPECT_NE(rt::lowerText(raw).find("mime-version: 1.0"), std::string::npos);
    EXPECT_EQ(raw.find("hidden@example.com"), std::string::npos) << "blind copies stay hidden";
    EXPECT_EQ(raw.find(kPassword), std::string::npos);
}

TEST_F(Mail, WrongPasswordIsFalseAndThePasswordIsNeverPrinted) {
    rt::Args a = args();
    a[10] = "not-the-password-42";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool sent = rt::call("HB_SENDMAIL", a).logical();
    std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sent);
    EXPECT_EQ(out.find("not-the-password-42"), std::string::npos) << out;
    EXPECT_TRUE(received(1, 300).isNil());

    // With no user at all the server (which requires authentication) refuses too.
    a[9] = rt::Value();
    EXPECT_FALSE(rt::call("HB_SENDMAIL", a).logical());
    // lNoAuth drops the credentials even when they are given.
    a = args();
    a[16] = true;
    EXPECT_FALSE(rt::call("HB_SENDMAIL", a).logical());
    // The separate SMTP password (cSMTPPass) takes the place of cPass.
    a = args();
    a[10] = "pop-password";
    a[20] = kPassword;
    EXPECT_TRUE(rt::call("HB_SENDMAIL", a).logical());
}

TEST_F(Mail, RefusedBeforeAnythingIsSent) {
    const struct {
        const char* what;
        size_t index;
        rt::Value value;
    } cases[] = {
        {"no recipient", 3, rt::Value(rt::newArray())},
        {"a recipient with a line break", 3, rt::Value("ops@example.com\r\nRCPT TO:<x@example.com>")},
        {"a sender with a line break", 2, rt::Value("a@example.com\r\nBcc: x@example.com")},
        {"no sender", 2, rt::Value("")},
        {"a server name with a path", 0, rt::Value("127.0.0.1/evil")},
        {"an attachment that cannot be read", 8, rt::Value(rt::newArray({rt::Value("/nonexistent/file.pdf")}))},
        {"TLS asked of a server that offers none", 19, rt::Value(true)},
        {"a reply-to with a line break", 18, rt::Value("a@example.com\nBcc: x@example.com")},
    };
    for (const auto& c : cases) {
        rt::Args a = args();
        a[c.index] = c.value;
        EXPECT_FALSE(rt::call("HB_SENDMAIL", a).logical()) << c.what;
    }
    EXPECT_TRUE(received(1, 300).isNil());
}

// An attachment named by a FIFO or a device is refused before anything is sent, at once (in a
// forked copy under a time-out: read, a FIFO waits for ever and /dev/zero never ends).
TEST_F(Mail, AttachmentsThatAreNoRegularFilesAreRefusedAtOnce) {
    char dir[] = "/tmp/mail-attach.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string fifo = std::string(dir) + "/ticket.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        rt::Args a = args();
        a[8] = rt::newArray({rt::Value(file)});
        EXPECT_EQ(test::runForked([&] {
                      ::alarm(5);
                      return rt::call("HB_SENDMAIL", a).logical() ? 1 : 0;
                  }),
                  "exit 0");
    }
    ::unlink(fifo.c_str());
    ::rmdir(dir);
    EXPECT_TRUE(received(1, 300).isNil());
}

TEST_F(Mail, ASubjectWithALineBreakCannotAddHeaders) {
    rt::Args a = args();
    a[7] = "Hola\r\nBcc: evil@example.com";
    ASSERT_TRUE(rt::call("HB_SENDMAIL", a).logical());
    rt::Value m = received(1);
    ASSERT_TRUE(m.isHash());
    EXPECT_EQ(texts(m.hash()->at("rcpt")), std::vector<std::string>{"ops@example.com"});
    std::string raw(m.hash()->at("raw").text());
    EXPECT_EQ(raw.find("\nBcc:"), std::string::npos);
}

std::string latin1ToUtf8(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Every line of the message as received, without its CR LF.
std::vector<std::string> linesOf(const std::string& raw) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < raw.size()) {
        size_t end = raw.find('\n', at);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Non-ASCII and long attachment names and subjects, in the default charset (ISO-8859-1) and in
// UTF-8: the sink's parser (Python's email package) gives every name and subject back exactly
// (as UTF-8); no line passes 998 bytes, no encoded word 75 characters, and no header byte is
// 8-bit.
TEST_F(Mail, NamesAndLongSubjectsAreEncodedFoldedAndDecodeBackExactly) {
    std::string words;
    for (int i = 0; words.size() < 100000; ++i) words += (i ? i % 7 ? " " : "  " : "") + std::string("palabra") + std::to_string(i);
    std::string utf8Words = "Cierre";
    while (utf8Words.size() < 20000) utf8Words += " del d\xc3\xad" "a \xe2\x9c\x93";
    const std::string latin1Name = "Caf\xe9 \xf1" "and\xfa.txt";
    const std::string longLatin1Name = std::string(150, '\xe1') + ".pdf";
    const std::string utf8Name = "Informe a\xc3\xb1" "o 2024 \xe2\x9c\x93.txt";
    const std::string longAsciiName = std::string(300, 'a') + ".txt";
    const struct {
        const char* what;
        const char* charset;  // no value: the default
        std::string subject;
        std::vector<std::string> names;  // as given, in the charset
    } cases[] = {
        {"100 KB of one word, Latin-1 names", nullptr, std::string(100000, 'x'),
         {latin1Name, longLatin1Name, longAsciiName, "plain.txt"}},
        {"100 KB of words with single and double blanks", nullptr, words, {"a b.txt"}},
        {"20 KB of UTF-8 words, a UTF-8 name", "UTF-8", utf8Words, {utf8Name}},
        {"a Latin-1 subject of 2,000 bytes", nullptr, std::string(2000, '\xe9'), {"x.bin"}},
    };
    // What the parser gives back: UTF-8.
    auto expected = [](const char* charset, const std::string& s) { return charset ? s : latin1ToUtf8(s); };
    int n = 0;
    for (const auto& c : cases) {
        rt::Args a = args();
        a[7] = c.subject;
        if (c.charset) a[21] = c.charset;
        a[17] = 60000;  // the sink parses the message before it answers, slowly on a busy machine
        auto files = rt::newArray();
        for (const auto& name : c.names) files->add(rt::Value(rt::newArray({rt::Value(name), rt::Value("data")})));
        a[8] = files;
        bool sent = rt::call("HB_SENDMAIL", a).logical();
        EXPECT_TRUE(sent) << c.what;
        if (!sent) continue;
        rt::Value m = received(++n, 60000);
        ASSERT_TRUE(m.isHash()) << c.what;
        const rt::Hash& h = *m.hash();
        EXPECT_TRUE(h.at("subject").text() == expected(c.charset, c.subject)) << c.what << ": the subject differs";
        std::vector<std::string> names, wanted;
        for (const auto& att : h.at("attachments").array()->items) names.emplace_back(att.hash()->at("name").text());
        for (const auto& name : c.names) wanted.push_back(expected(c.charset, name));
        EXPECT_EQ(names, wanted) << c.what;

        std::string raw(h.at("raw").text());
        for (unsigned char ch : raw) {
            ASSERT_LT(ch, 0x80) << c.what << ": an 8-bit byte in the message";
        }
        for (const std::string& line : linesOf(raw)) {
            EXPECT_LE(line.size(), 998u) << c.what << ": " << line.substr(0, 60);
            for (size_t at = line.find("=?"); at != std::string::npos; at = line.find("=?", at + 2)) {
                // "=?charset?B?text?=": its end is the "?=" after the third "?".
                size_t end = line.find("?=", line.find('?', line.find('?', at + 2) + 1) + 1);
                ASSERT_NE(end, std::string::npos) << line;
                EXPECT_LE(end + 2 - at, 75u) << c.what << ": " << line.substr(at, end + 2 - at);
                at = end;
            }
        }
    }
}

TEST(MailTls, StartTlsIsRequiredAndTheCertificateChecked) {
    rt::registerSurface();
    char tmpl[] = "/tmp/tarvelino-smtptls-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    ASSERT_TRUE(test::makeSelfSignedCertificate(dir));
    {
        test::SmtpSink sink("", "", dir + "/cert.pem", dir + "/key.pem");
        ASSERT_TRUE(sink.ready());
        rt::mail::Message m;
        m.server = "127.0.0.1";
        m.port = sink.port();
        m.from = "station@example.com";
        m.to = {"ops@example.com"};
        m.subject = "over TLS";
        m.timeoutMs = 5000;
        // Without TLS the server takes the message in the clear.
        EXPECT_TRUE(rt::mail::send(m));
        // With TLS asked, STARTTLS is negotiated, and a certificate that no trusted
        // authority signed ends the exchange before anything is sent.
        m.tls = true;
        std::string error;
        EXPECT_FALSE(rt::mail::send(m, &error));
        EXPECT_NE(error.find("certificate"), std::string::npos) << error;
        EXPECT_TRUE(sink.message(2, 300).isNil());
    }
    std::filesystem::remove_all(dir);
}

TEST(MailTimeOut, ASilentServerGivesFalseWithinTheTimeOut) {
    rt::registerSurface();
    // A listening socket that never answers: the connect succeeds, the greeting never comes.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);

    rt::Args a(24);
    a[0] = "127.0.0.1";
    a[1] = port;
    a[2] = "station@example.com";
    a[3] = "ops@example.com";
    a[17] = 800;
    auto start = Clock::now();
    EXPECT_FALSE(rt::call("HB_SENDMAIL", a).logical());
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_GE(took.count(), 700);
    EXPECT_LT(took.count(), 3000);
    close(fd);

    // Nothing listens there any more: refused at once.
    start = Clock::now();
    EXPECT_FALSE(rt::call("HB_SENDMAIL", a).logical());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 3000);
}

}  // namespace
