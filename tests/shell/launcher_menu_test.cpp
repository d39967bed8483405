// The main menu from the server's menu text: labels, the enabled rule, the action rule, and
// the errors of a missing or short reply. oSocket is a fake object that records what it is
// sent and answers Receive with a canned reply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rt/error.h"
#include "rt/object.h"
#include "rt/registry.h"

namespace {

// Each test gets its own FAKESOCKET class, the two menu functions and a recording error block, and
// reaches GetMainOptions only through the rows helper.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        rt::registerSurface();
        auto cls = std::make_shared<rt::Class>("FAKESOCKET");
        cls->addMethod("Send", [this](const rt::ObjectRef&, rt::Args& a) {
            sent_.push_back(a.empty() ? std::string("<none>") : std::string(a[0].text()));
            return rt::Value(3);
        });
        // Receive reads reply_ at the moment it is called, not when the class is built, so rows
        // can change the reply between calls on the same object.
        cls->addMethod("Receive", [this](const rt::ObjectRef&, rt::Args&) { return reply_; });
        rt::declarePublic("oSocket", cls->instantiate());
        // The functions are defined in capitals, one with a leading underscore, while the replies
        // write the actions in lower case, so a match shows that the lookup ignores case.
        for (const char* name : {"MENU_A", "_MENU_B1"}) {
            std::string n = name;
            rt::defineFunction(n, [this, n](rt::Args&) {
                called_.push_back(n);
                return rt::Value("result of " + n);
            });
        }
        // The block records each error object and returns false, so the call that raised the error
        // carries on and a test can count errors afterwards; saved_ keeps the previous block for
        // TearDown.
        saved_ = rt::setErrorBlock(rt::newBlock([this](rt::Args& a) {
            errors_.push_back(a.at(0).object());
            return rt::Value(false);
        }));
    }
    // saved_ is written only in SetUp, so this restores the original block even in the test that
    // installs a block of its own.
    void TearDown() override { rt::setErrorBlock(saved_); }

    // The reply must be set before the call, because Receive reads it during GetMainOptions.
    rt::Value rows(rt::Value reply) {
        reply_ = std::move(reply);
        return rt::call("GetMainOptions");
    }

    // reply_ stays nil until a test calls rows.
    rt::Value reply_;
    rt::Value saved_;
    // sent_ lists what Send received, in order; called_ lists the menu functions run, in the order
    // their actions were evaluated.
    std::vector<std::string> sent_, called_;
    std::vector<rt::ObjectRef> errors_;
};

TEST_F(Menu, RowsFollowTheItemsInOrder) {
    // The reply holds two items split at ";". The blanks after ";" stay in front of the second
    // label, a flag written " 1" still counts as enabled, and the fourth part "extra" is dropped.
    rt::Value r = rows(rt::Value("Deportes,1,menu_a();  Animalitos, 1, _menu_b1(),extra"));
    // Building the menu sends one request word, and it is sent before the reply is read.
    EXPECT_EQ(sent_, (std::vector<std::string>{"GMO"}));
    ASSERT_TRUE(r.isArray());
    ASSERT_EQ(r.array()->size(), 2u);
    const auto& first = r.array()->items[0].array()->items;
    const auto& second = r.array()->items[1].array()->items;
    // Each row has eight cells; only cells 1 to 3 are filled, as the loop below checks.
    ASSERT_EQ(first.size(), 8u);
    ASSERT_EQ(second.size(), 8u);
    EXPECT_EQ(first[1].text(), "Deportes");
    EXPECT_EQ(second[1].text(), "  Animalitos");  // the label keeps its blanks
    EXPECT_TRUE(first[2].logical());
    EXPECT_TRUE(second[2].logical());
    for (size_t cell : {0u, 4u, 5u, 6u, 7u}) {
        EXPECT_TRUE(first[cell].isNil()) << cell;
        EXPECT_TRUE(second[cell].isNil()) << cell;
    }
    // The second action is evaluated before the first, and called_ follows that order. So building
    // the rows runs no action, and each block calls only its own item's function.
    EXPECT_EQ(rt::eval(second[3]).text(), "result of _MENU_B1");
    EXPECT_EQ(rt::eval(first[3]).text(), "result of MENU_A");
    EXPECT_EQ(called_, (std::vector<std::string>{"_MENU_B1", "MENU_A"}));
    EXPECT_TRUE(errors_.empty());
}

// One item "L,<flag>,<call>" per case: whether the row is enabled and what its action calls
// (nothing: the action does nothing and returns nothing).
TEST_F(Menu, EnabledAndActionRules) {
    struct Case {
        const char* flag;
        const char* call;
        bool enabled;
        const char* calls;  // nullptr: nothing is called
    };
    // In these cases the flag counts as enabled only when it is 1 after its blanks are trimmed;
    // "01" and "1 x" are not. An action calls a function only when its trimmed text is a name,
    // with or without empty parentheses. Arguments, a blank before the parentheses, a leading
    // digit, extra parentheses, an expression or an empty text each give an action that does
    // nothing.
    const Case cases[] = {
        {"1", "menu_a", true, "MENU_A"},
        {" 1 ", "  menu_a()  ", true, "MENU_A"},
        {"01", "MENU_A()", false, "MENU_A"},
        {"0", "_menu_b1()", false, "_MENU_B1"},
        {"1 x", "menu_a()", false, "MENU_A"},
        {"", "menu_a(1)", false, nullptr},
        {"1", "menu_a ()", true, nullptr},
        {"1", "menu_a()()", true, nullptr},
        {"1", "9menu()", true, nullptr},
        {"1", "menu_a() + 1", true, nullptr},
        {"1", "QOUT('x')", true, nullptr},
        {"1", "", true, nullptr},
        {"1", "()", true, nullptr},
    };
    // Each case builds the menu again from one item, so called_ is cleared to hold only that
    // item's calls.
    for (const Case& c : cases) {
        std::string item = std::string("L,") + c.flag + "," + c.call;
        SCOPED_TRACE(item);
        called_.clear();
        rt::Value r = rows(rt::Value(item));
        ASSERT_EQ(r.array()->size(), 1u);
        const auto& row = r.array()->items[0].array()->items;
        EXPECT_EQ(row[2].logical(), c.enabled);
        // An action that calls nothing is still a block, and evaluating it raises no error.
        ASSERT_TRUE(row[3].isBlock());
        rt::Value result = rt::eval(row[3]);
        if (c.calls) {
            EXPECT_EQ(called_, (std::vector<std::string>{c.calls}));
        } else {
            EXPECT_TRUE(called_.empty());
            EXPECT_TRUE(result.isNil());
        }
        EXPECT_TRUE(errors_.empty());
    }
}

TEST_F(Menu, ActionLooksTheNameUpWhenItRuns) {
    rt::Value r = rows(rt::Value("Later,1,menu_later_fn()"));
    rt::Value action = r.array()->items[0].array()->items[3];
    // Building the row raised no error. The name is looked up only when the action runs, and the
    // error block's false lets that evaluation finish.
    rt::eval(action);
    ASSERT_EQ(errors_.size(), 1u);
    // The error names the function in capitals, as the lookup sees it.
    EXPECT_EQ(errors_[0]->slot(rt::ES_GENCODE).integer(), rt::EG_NOFUNC);
    EXPECT_EQ(errors_[0]->slot(rt::ES_OPERATION).text(), "MENU_LATER_FN");

    errors_.clear();
    // The same block now finds the function, so the block keeps the name rather than a function
    // found when the rows were built.
    rt::defineFunction("MENU_LATER_FN", [](rt::Args&) { return rt::Value("now"); });
    EXPECT_EQ(rt::eval(action).text(), "now");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(Menu, MissingOrShortRepliesAreRunTimeErrors) {
    struct Case {
        const char* what;
        rt::Value reply;
        int genCode;
    };
    // A nil reply fails as an argument error. Each string case here fails as out of bounds because
    // its last item has fewer than three parts; a trailing ";" leaves an empty last item.
    const Case cases[] = {
        {"no reply", rt::Value(), rt::EG_ARG},
        {"empty reply", rt::Value(""), rt::EG_BOUND},
        {"two parts", rt::Value("Label,1"), rt::EG_BOUND},
        {"reply ending with ;", rt::Value("Label,1,menu_a();"), rt::EG_BOUND},
    };
    // The handler leaves to a recover point, as the error window's quit would leave the call.
    rt::setErrorBlock(rt::newBlock([this](rt::Args& a) -> rt::Value {
        errors_.push_back(a.at(0).object());
        // doBreak leaves by throwing rt::Break, so the handler never returns and GetMainOptions
        // stops at its first error, which is why exactly one error is expected.
        rt::doBreak();
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors_.clear();
        // The Break passes out of GetMainOptions and through rows to the test.
        EXPECT_THROW(rows(c.reply), rt::Break);
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0]->slot(rt::ES_GENCODE).integer(), c.genCode)
            << rt::describe(errors_[0]);
    }
}

}  // namespace
