// A run-time module that calls each of the module runtime's own names from inside the module:
// the small functions, JSON, a mail over SMTP and a GET and a POST over HTTP. Its start
// function takes a hash with "smtpPort", "user", "password", "to" and "url", and returns a
// hash of what each call gave.
#include "rt/module_api.h"

namespace {

rt::Value get(const rt::Value& h, const char* key) {
    return h.isHash() && h.hash()->has(key) ? h.hash()->at(key) : rt::Value();
}

rt::Value start(rt::Args& args) {
    rt::Value in = args.empty() ? rt::Value() : args[0];
    auto out = rt::newHash();

    out->set("memory", rt::call("Memory", {rt::Value(0)}));
    out->set("gcall", rt::call("hb_gcAll", {rt::Value(true)}));
    out->set("ceiling", rt::call("Ceiling", {rt::Value(2.1)}));
    out->set("random", rt::call("hb_Random", {rt::Value(1), rt::Value(7)}));
    out->set("cstr", rt::call("CStr", {rt::Value(true)}));

    auto doc = rt::newHash();
    doc->set("station", "001");
    doc->set("total", rt::Value::number(150.25, 2));
    rt::Value json = rt::call("hb_jsonEncode", {rt::Value(doc)});
    out->set("json", json);
    rt::Args byRef{json, rt::Value()};
    out->set("jsonLength", rt::call("hb_jsonDecode", byRef));
    out->set("jsonBack", byRef[1]);

    rt::Args mail(24);
    mail[0] = "127.0.0.1";
    mail[1] = get(in, "smtpPort");
    mail[2] = "Probe <probe@example.com>";
    mail[3] = rt::newArray({get(in, "to")});
    mail[6] = "sent from inside a run-time module";
    mail[7] = "runtime probe";
    mail[8] = rt::newArray({rt::Value(rt::newArray({rt::Value("doc.json"), json}))});
    mail[9] = get(in, "user");
    mail[10] = get(in, "password");
    mail[17] = 5000;
    out->set("mailed", rt::call("hb_SendMail", mail));

    std::string url(get(in, "url").text());
    rt::Value http = rt::send(rt::call("TIPClientHTTP"), "New", {rt::Value(url + "/hello")});
    if (rt::send(http, "Open").logical()) {
        out->set("fetched", rt::send(http, "ReadAll"));
        out->set("fetchStatus", rt::send(http, "nReplyCode"));
        rt::send(http, "Close");
    }
    rt::Value poster = rt::send(rt::call("tipclienthttp"), "New", {rt::Value(url + "/tickets")});
    rt::send(poster, "hFields").hash()->set("Content-Type", "application/json");
    if (rt::send(poster, "Post", {json}).logical()) {
        out->set("postStatus", rt::send(poster, "nReplyCode"));
        out->set("posted", rt::send(poster, "ReadAll"));
    }
    return rt::Value(out);
}

}  // namespace

TARVELINO_MODULE_DEFINITIONS({"RUNTIMEPROBE", TARVELINO_START, &start})
