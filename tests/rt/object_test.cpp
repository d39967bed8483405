/*
 * Tests rt::Class and rt::send under a fixture that swaps in an error block, which records each
 * error object and answers "substitute". TearDown puts the previous block back. SetUp builds class
 * TTEST with the members cName (default "none") and aList (an array default) and a Greet method.
 * The tests cover case-blind messages, the underscore prefix that assigns a member, per-object
 * copies of container defaults, members added after objects exist, unknown-message handlers,
 * subclasses, host factories, errors 1004 and 1005, and the lifetime of a receiver whose last
 * reference a method drops.
 */
#include <gtest/gtest.h>

#include "rt/error.h"
#include "rt/object.h"

namespace {

class Objects : public ::testing::Test {
protected:
    void SetUp() override {
        // setErrorBlock returns the block it replaces, which saved_ keeps for TearDown. The new
        // block stores its first argument, the error object, and its answer "substitute" is what
        // the failing send, get or set then returns.
        saved_ = rt::setErrorBlock(rt::newBlock([this](rt::Args& a) {
            errors_.push_back(a.at(0).object());
            return rt::Value("substitute");
        }));
        cls_ = std::make_shared<rt::Class>("TTEST");
        cls_->addMember("cName", "none");
        // The default holds one array; ContainerDefaultsAreCopiedPerObject checks that each
        // instance gets its own and that this default stays empty.
        cls_->addMember("aList", rt::Value(rt::newArray()));
        cls_->addMethod("Greet", [](const rt::ObjectRef& self, rt::Args& a) {
            // Reads the member as "CNAME" although it was added as "cName", so this relies on
            // case-blind member lookup; any first argument is appended after a blank.
            return rt::Value("hello " + std::string(self->get("CNAME").text()) +
                             (a.empty() ? "" : " " + std::string(a[0].text())));
        });
    }
    // Restores the block saved in SetUp so that later tests do not run with this fixture's
    // recorder.
    void TearDown() override { rt::setErrorBlock(saved_); }

    rt::Value saved_;
    // One entry per error raised through the block; tests where nothing should fail end by
    // checking it is empty.
    std::vector<rt::ObjectRef> errors_;
    rt::ClassRef cls_;
};

TEST_F(Objects, MessagesIgnoreCase) {
    auto o = cls_->instantiate();
    for (const char* m : {"greet", "GREET", "Greet"}) EXPECT_EQ(rt::send(o, m).text(), "hello none");
    for (const char* m : {"cname", "CNAME", "cName"}) EXPECT_EQ(rt::send(o, m).text(), "none");
    EXPECT_EQ(rt::send(o, "greet", {rt::Value("you")}).text(), "hello none you");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Objects, UnderscoreMessageAssignsTheMember) {
    auto o = cls_->instantiate();
    EXPECT_EQ(rt::send(o, "_CNAME", {rt::Value("ana")}).text(), "ana");  // gives the value
    EXPECT_EQ(rt::send(o, "cname").text(), "ana");
    // With no argument the assignment stores nil, which the next check reads back through get.
    rt::send(o, "_cName");  // without an argument: no value
    EXPECT_TRUE(o->get("CNAME").isNil());
    // set looks names up ignoring case, like send.
    o->set("cname", rt::Value(3));
    EXPECT_EQ(rt::send(o, "CNAME").num(), 3);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Objects, ContainerDefaultsAreCopiedPerObject) {
    auto a = cls_->instantiate();
    auto b = cls_->instantiate();
    a->get("ALIST").array()->add(rt::Value(1));
    EXPECT_EQ(a->get("aList").array()->size(), 1u);
    EXPECT_EQ(b->get("aList").array()->size(), 0u);
    // Index 1 reads aList's default, the second member added, which must still be an empty array
    // after object a grew its copy.
    EXPECT_EQ(cls_->memberDefault(1).array()->size(), 0u);
}

TEST_F(Objects, MembersAddedAtRunTimeReachExistingObjects) {
    auto before = cls_->instantiate();
    // NEWCOL is added after `before` exists; addMember returns the slot number, and the older
    // object must still read the default 42.
    size_t slot = cls_->addMember("NEWCOL", 42);
    // The lookup is case-blind, so "newcol" finds the existing member and gets no new slot.
    EXPECT_EQ(cls_->addMember("newcol"), slot);  // adding it again gives the same slot
    EXPECT_EQ(rt::send(before, "newcol").num(), 42);
    rt::send(before, "_NewCol", {rt::Value("set")});
    EXPECT_EQ(before->get("NEWCOL").text(), "set");
    auto after = cls_->instantiate();
    EXPECT_EQ(after->slot(slot).num(), 42);
    // Two added members, the second written first on an old object.
    size_t s2 = cls_->addMember("COL2", "d2");
    cls_->addMember("COL3", "d3");
    before->set("COL3", rt::Value("w3"));
    EXPECT_EQ(before->slot(s2).text(), "d2");
    EXPECT_EQ(before->get("col3").text(), "w3");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Objects, UnknownMessagesGoToTheClassHandler) {
    std::string seen;
    // The handler receives the message name as sent, with its case and any underscore kept, and
    // returns the argument count, so two arguments give 2.
    cls_->setUnknownHandler([&](const rt::ObjectRef&, const std::string& msg, rt::Args& a) {
        seen = msg;
        return rt::Value(static_cast<long>(a.size()));
    });
    auto o = cls_->instantiate();
    EXPECT_EQ(rt::send(o, "Whatever", {rt::Value(1), rt::Value(2)}).num(), 2);
    EXPECT_EQ(seen, "Whatever");
    EXPECT_EQ(rt::send(o, "_nosuch", {rt::Value(1)}).num(), 1);
    EXPECT_EQ(seen, "_nosuch");
    // Known names never reach the handler.
    rt::send(o, "cname");
    rt::send(o, "greet");
    EXPECT_EQ(seen, "_nosuch");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Objects, SubclassInheritsMembersMethodsAndHandler) {
    cls_->setUnknownHandler([](const rt::ObjectRef&, const std::string&, rt::Args&) {
        return rt::Value("parent handler");
    });
    // The second constructor argument is the parent class.
    auto sub = std::make_shared<rt::Class>("TSUB", cls_);
    sub->addMember("EXTRA", 1);
    sub->addMethod("GREET", [](const rt::ObjectRef&, rt::Args&) { return rt::Value("sub"); });
    auto o = sub->instantiate();
    EXPECT_EQ(rt::send(o, "cname").text(), "none");
    EXPECT_EQ(rt::send(o, "greet").text(), "sub");  // own method first
    // TSUB sets no handler of its own, so the message falls through to the parent's.
    EXPECT_EQ(rt::send(o, "missing").text(), "parent handler");
    EXPECT_EQ(o->className(), "TSUB");
}

TEST_F(Objects, SubclassKeepsParentSlotsAndSeesMembersTheParentGainsLater) {
    auto sub = std::make_shared<rt::Class>("TSUB3", cls_);
    size_t own = sub->addMember("OWN", "own default");
    // Members inherited from the parent keep the parent's slot numbers in the subclass.
    EXPECT_EQ(sub->findMember("cname"), cls_->findMember("cname"));  // parent's slots hold
    auto before = sub->instantiate();
    before->set("OWN", rt::Value("written"));

    // LATE is added to the parent after TSUB3 added OWN, and gets the same slot number as OWN. The
    // subclass must place LATE elsewhere: OWN keeps "written", LATE reads its default, and writing
    // LATE leaves OWN alone.
    size_t added = cls_->addMember("LATE", "late default");
    EXPECT_EQ(added, own);  // the same slot number as the subclass's own member...
    EXPECT_EQ(rt::send(before, "own").text(), "written");  // ...which keeps its value
    EXPECT_EQ(rt::send(before, "late").text(), "late default");
    rt::send(before, "_late", {rt::Value("set")});
    EXPECT_EQ(rt::send(before, "own").text(), "written");
    EXPECT_EQ(rt::send(sub->instantiate(), "late").text(), "late default");
    // A grandchild made before the addition sees it as well.
    auto grand = std::make_shared<rt::Class>("TSUB4", sub);
    cls_->addMember("LATER", 5);
    EXPECT_EQ(rt::send(grand->instantiate(), "later").num(), 5);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Objects, FactoryMakesTheHostSubclass) {
    // Native is a host subclass of rt::Object with extra C++ state; the factory set on the parent
    // is also what TSUB2's instantiate uses.
    struct Native : rt::Object {
        using rt::Object::Object;
        int state = 7;
    };
    // The factory receives the class being instantiated, TSUB2 here, so o->cls() is the subclass
    // and not cls_.
    cls_->setFactory([](const rt::ClassRef& c) { return std::make_shared<Native>(c); });
    auto sub = std::make_shared<rt::Class>("TSUB2", cls_);
    auto o = sub->instantiate();
    auto* n = dynamic_cast<Native*>(o.get());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->state, 7);
    EXPECT_EQ(o->cls(), sub);
}

TEST_F(Objects, UnknownMessagesWithoutHandlerAreNoExportedErrors) {
    auto o = cls_->instantiate();
    // With no handler, an unknown message raises an error and returns the block's answer. Four
    // errors follow from two sends, one get and one set, in that order.
    EXPECT_EQ(rt::send(o, "nosuch").text(), "substitute");
    EXPECT_EQ(rt::send(o, "_nosuch", {rt::Value(1)}).text(), "substitute");
    EXPECT_EQ(o->get("nosuch").text(), "substitute");
    o->set("nosuch", rt::Value(1));
    ASSERT_EQ(errors_.size(), 4u);
    EXPECT_EQ(errors_[0]->slot(rt::ES_SUBCODE).num(), 1004);
    EXPECT_EQ(errors_[0]->slot(rt::ES_DESCRIPTION).text(), "No exported method");
    EXPECT_EQ(errors_[1]->slot(rt::ES_SUBCODE).num(), 1005);
    EXPECT_EQ(errors_[1]->slot(rt::ES_DESCRIPTION).text(), "No exported variable");
    // The fourth error comes from set("nosuch") and names the operation "_nosuch", as an
    // assignment message would.
    EXPECT_EQ(errors_[3]->slot(rt::ES_OPERATION).text(), "_nosuch");
    // Sending to something that is not an object.
    EXPECT_EQ(rt::send(rt::Value(5), "greet").text(), "substitute");
    EXPECT_EQ(rt::send(rt::ObjectRef(), "greet").text(), "substitute");
    EXPECT_EQ(errors_.size(), 6u);
}

}  // namespace

// A method may let go of the only reference to its own receiver (the caller's variable, or a
// member that a handler it runs while waiting empties): the receiver lives until the method
// returns, whether it was sent to as a value or as an object reference.
TEST_F(Objects, ReceiverLetGoDuringItsMethodLivesUntilTheMethodReturns) {
    // Sets *alive on construction and clears it on destruction, so the test can see when the
    // object is freed.
    struct Watched : rt::Object {
        Watched(rt::ClassRef c, bool* alive) : rt::Object(std::move(c)), alive_(alive) { *alive_ = true; }
        ~Watched() override { *alive_ = false; }
        bool* alive_;
    };
    bool alive = false;
    rt::Value holder;  // the only reference
    auto cls = std::make_shared<rt::Class>("TWATCHED");
    cls->setFactory([&alive](const rt::ClassRef& c) { return std::make_shared<Watched>(c, &alive); });
    // Drop clears holder, the only reference outside send, and then reports whether the object
    // still existed at that moment.
    cls->addMethod("Drop", [&](const rt::ObjectRef&, rt::Args&) {
        holder = rt::Value();
        return rt::Value(alive);
    });
    for (bool asValue : {true, false}) {
        SCOPED_TRACE(asValue ? "sent to the value" : "sent to the object reference");
        // Each round uses a fresh instance; the one from the previous round was freed once its
        // Drop returned.
        holder = rt::Value(cls->instantiate());
        rt::Value aliveInMethod =
            asValue ? rt::send(holder, "Drop") : rt::send(holder.object(), "Drop");
        EXPECT_TRUE(aliveInMethod.logical());
        // Once send has returned, the last reference is gone and the destructor must have run.
        EXPECT_FALSE(alive) << "released once the method returned";
    }
}
