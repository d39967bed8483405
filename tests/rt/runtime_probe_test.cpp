// A run-time module that names every one of the module runtime's own names loads, and from
// inside the module mails (SMTP), fetches and posts (HTTP) over loopback servers.
#include <gtest/gtest.h>

#include <string>

#include "rt/error.h"
#include "rt/hrb.h"
#include "rt/json.h"
#include "rt/registry.h"
#include "support/loopback_servers.h"
#include "support/recording_errors.h"

namespace {

TEST(RuntimeProbe, LoadsAndMailsFetchesAndPostsFromInsideTheModule) {
    // Registers the runtime's names before loading, since the module names every one of them.
    rt::registerSurface();
    // Collects any errors raised during the test; if the load fails, the first description is
    // printed.
    testsupport::RecordingErrors errors;
    // The SMTP sink expects the same user and password that the module is given in its input hash.
    test::SmtpSink sink("probe", "probe-pass");
    test::HttpEcho web;
    ASSERT_TRUE(sink.ready());
    ASSERT_TRUE(web.ready());

    // The module path comes from a build macro; on success hrbLoad returns a pointer handle.
    rt::Value handle = rt::hrbLoad(rt::Value(std::string(TARVELINO_RUNTIMEPROBE_HRB)));
    ASSERT_TRUE(handle.isPointer()) << (errors.errors.empty() ? "" : errors.errors[0].description);

    auto in = rt::newHash();
    in->set("smtpPort", sink.port());
    in->set("user", "probe");
    in->set("password", "probe-pass");
    in->set("to", "ops@example.com");
    in->set("url", web.base());
    rt::Args args{rt::Value(in)};
    // Runs the module with the input hash as its only argument; it answers with a hash of results.
    rt::Value out = rt::hrbDo(handle, args);
    ASSERT_TRUE(out.isHash());
    const rt::Hash& h = *out.hash();
    EXPECT_TRUE(errors.errors.empty());

    EXPECT_GT(h.at("memory").num(), 0);
    EXPECT_TRUE(h.at("gcall").isNil());
    EXPECT_EQ(h.at("ceiling").num(), 3);
    // The random result must lie from 1 to 6.
    EXPECT_GE(h.at("random").num(), 1);
    EXPECT_LT(h.at("random").num(), 7);
    EXPECT_EQ(h.at("cstr").text(), ".T.");
    EXPECT_EQ(h.at("json").text(), R"({"station":"001","total":150.25})");
    // jsonLength must equal the byte length of the json text that the module produced.
    EXPECT_EQ(h.at("jsonLength").num(), double(h.at("json").text().size()));
    EXPECT_EQ(h.at("jsonBack").hash()->at("total").num(), 150.25);

    EXPECT_TRUE(h.at("mailed").logical());
    // message(1) is the first mail received, and the attachment index is 1-based as well.
    rt::Value mail = sink.message(1);
    ASSERT_TRUE(mail.isHash());
    EXPECT_EQ(mail.hash()->at("subject").text(), "runtime probe");
    EXPECT_EQ(mail.hash()->at("from").text(), "probe@example.com");
    EXPECT_EQ(mail.hash()->at("attachments").array()->at(1).hash()->at("name").text(), "doc.json");

    EXPECT_EQ(h.at("fetchStatus").num(), 200);
    EXPECT_EQ(h.at("fetched").text(), "hello from the loopback");
    EXPECT_EQ(h.at("postStatus").num(), 201);
    bool ok = false;
    // posted is the echo server's reply decoded from JSON; its body field must be the json text
    // that the module posted.
    rt::Value posted = rt::jsonDecode(h.at("posted").text(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(posted.hash()->at("body").text(), h.at("json").text());
}

}  // namespace
