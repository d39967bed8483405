/*
 * Tests the cycle collector of the runtime's containers. Arrays, hashes and class instances that
 * only hold each other are freed by rt::collectGarbage, which returns how many it freed, while
 * anything a live reference reaches stays whole. A cycle through a block's captured code is left
 * alone until broken by hand. rt::collectionDue turns true after rt::kCollectEvery new containers,
 * and rt::containerCount counts every listed container, copies included.
 */
#include <gtest/gtest.h>

#include <memory>

#include "rt/gc.h"
#include "rt/object.h"
#include "rt/value.h"

namespace {

class Collector : public ::testing::Test {
protected:
    void SetUp() override {
        // Collects first, so the counts in each test start from the containers that test makes.
        rt::collectGarbage(true);  // what earlier tests left
        cls_ = std::make_shared<rt::Class>("TNODE");
        cls_->addMember("oParent");
        // The freed counts below take each instance to hold a children array of its own, one more
        // container per object.
        cls_->addMember("aChildren", rt::Value(rt::newArray()));
        cls_->addMember("bAction");
    }
    rt::ClassRef cls_;
};

TEST_F(Collector, FreesCyclesThatNothingOutsideHolds) {
    std::weak_ptr<rt::Array> self;
    std::weak_ptr<rt::Hash> ring;
    std::weak_ptr<rt::Object> parent, child;
    {
        rt::ArrayRef a = rt::newArray();
        a->add(a);  // an array that holds itself
        self = a;

        rt::HashRef h1 = rt::newHash(), h2 = rt::newHash();
        h1->set("next", h2);
        h2->set("next", h1);
        h2->set("text", "kept until the end");
        ring = h1;

        rt::ObjectRef p = cls_->instantiate(), c = cls_->instantiate();
        p->get("aChildren").array()->add(c);
        c->set("oParent", p);  // a child that holds its parent
        parent = p;
        child = c;
    }
    ASSERT_FALSE(self.expired());
    // Seven in all: the self-holding array, the two hashes, the two objects and each object's
    // children array. The second call finds nothing left.
    EXPECT_EQ(rt::collectGarbage(), 1u + 2u + 2u + 2u);  // and the two objects' children arrays
    EXPECT_TRUE(self.expired());
    EXPECT_TRUE(ring.expired());
    EXPECT_TRUE(parent.expired());
    EXPECT_TRUE(child.expired());
    EXPECT_EQ(rt::collectGarbage(), 0u);
}

TEST_F(Collector, KeepsWhatAnOwnerOutsideReachesWhole) {
    rt::ObjectRef p = cls_->instantiate();
    rt::ObjectRef c = cls_->instantiate();
    p->get("aChildren").array()->add(c);
    c->set("oParent", p);
    rt::ArrayRef shared = rt::newArray({rt::Value("shared")});
    {
        // Garbage that holds a live array: the array stays as it was.
        rt::ArrayRef loop = rt::newArray({rt::Value(shared)});
        loop->add(loop);
    }
    std::weak_ptr<rt::Object> weakChild = c;
    c.reset();  // reached only through the parent now
    // Only the loop array is garbage; the shared array it held, the parent, and the child reached
    // through the parent's children all stay.
    EXPECT_EQ(rt::collectGarbage(), 1u);
    ASSERT_FALSE(weakChild.expired());
    EXPECT_EQ(weakChild.lock()->get("oParent").object(), p);
    EXPECT_EQ(p->get("aChildren").array()->size(), 1u);
    ASSERT_EQ(shared->size(), 1u);
    EXPECT_EQ(shared->items[0].text(), "shared");
}

TEST_F(Collector, LeavesCyclesThroughBlocksAndStackContainers) {
    std::weak_ptr<rt::Object> window, held;
    {
        // The block's code holds the window: an owner the collector cannot see into.
        rt::ObjectRef w = cls_->instantiate();
        w->set("bAction", rt::newBlock([w](rt::Args&) { return rt::Value(w); }));
        window = w;
    }
    rt::Array onStack;
    {
        rt::ObjectRef o = cls_->instantiate();
        o->set("oParent", o);
        onStack.add(o);
        held = o;
    }
    // Neither cycle is freed: the block's captured reference holds the window, and the array on
    // the stack holds the other object.
    EXPECT_EQ(rt::collectGarbage(true), 0u);
    EXPECT_FALSE(window.expired());
    EXPECT_FALSE(held.expired());
    // Breaking the cycle by hand frees it.
    window.lock()->set("bAction", rt::Value());
    // Dropping the block releases the captured reference, so the window goes by reference count
    // alone, with no collection.
    EXPECT_TRUE(window.expired());
    onStack.items.clear();
    EXPECT_EQ(rt::collectGarbage(), 2u);  // the object and its children array
    EXPECT_TRUE(held.expired());
}

TEST_F(Collector, FallsDueAfterManyNewContainers) {
    rt::collectGarbage();
    EXPECT_FALSE(rt::collectionDue());
    std::vector<rt::ArrayRef> keep;
    for (size_t i = 0; i < rt::kCollectEvery; ++i) keep.push_back(rt::newArray());
    EXPECT_TRUE(rt::collectionDue());
    const size_t before = rt::containerCount();
    // Every new array is still held by keep, so nothing is freed, yet collecting clears the due
    // flag.
    EXPECT_EQ(rt::collectGarbage(), 0u);
    EXPECT_FALSE(rt::collectionDue());
    keep.clear();
    // Releasing them frees and unlists them at once, with no collection.
    EXPECT_EQ(rt::containerCount(), before - rt::kCollectEvery);
}

TEST_F(Collector, CopiesAreListedOnTheirOwn) {
    auto a = rt::newArray({rt::Value(1)});
    const size_t before = rt::containerCount();
    {
        rt::Array copy = *a;
        EXPECT_EQ(rt::containerCount(), before + 1);
        // A moved-to array is listed too, so the two local arrays add two to the count, and both
        // leave the list at the end of the scope.
        rt::Array moved = std::move(copy);
        EXPECT_EQ(rt::containerCount(), before + 2);
    }
    EXPECT_EQ(rt::containerCount(), before);
}

}  // namespace
