// The Get edit buffer: the text forms of each type, reading back into the variable through
// its block, positions, and the type taken again at VarPut.
#include <gtest/gtest.h>

#include "rt/date.h"
#include "rt/registry.h"

namespace {

// The variable that a Get edits; block() returns a get/set block over it.
struct Var {
    rt::Value v;
    rt::Value block() {
        // The block stores its argument when it has one and always returns the current value; it
        // keeps a pointer to this Var, so the Var must outlive the Get.
        return rt::newBlock([this](rt::Args& a) -> rt::Value {
            if (!a.empty()) v = a[0];
            return v;
        });
    }
};

rt::Value newGet(Var& var) {
    rt::registerSurface();
    // The surface is registered before GET is looked up; the Get reads and writes the variable
    // only through the block.
    return rt::send(rt::call("GET"), "New", {-1, -1, var.block(), "", {}});
}

TEST(KitGet, BufferFormsAndAssignByType) {
    // Date buffers follow this format, so the date cases read as dd/mm/yyyy.
    rt::DateFormatScope format("dd/mm/yyyy");
    struct Case {
        rt::Value value;
        const char* type;
        const char* buffer;
        const char* typed;   // what the user leaves in the buffer
        rt::Value expected;  // what Assign stores
    } cases[] = {
        {"abc  ", "C", "abc  ", "xyz", "xyz"},
        {12, "N", "        12", "  34.50", rt::Value::number(34.5, 2)},
        {rt::Value::number(3.25, 2), "N", "         3.25", "7", 7},
        {rt::Value(rt::makeDate(2024, 2, 29)), "D", "29/02/2024", "01/03/2025", rt::Value(rt::makeDate(2025, 3, 1))},
        {rt::Value(rt::Date{}), "D", "  /  /    ", "31/02/2024", rt::Value(rt::Date{})},
        {true, "L", "T", "n", false},
    };
    // In order: text keeps its type; a typed number with two decimals is stored as 34.5 with 2
    // decimals; "7" is stored with the decimals of a plain 7; 31/02/2024 is no valid date, so
    // Assign stores the empty date; "n" is stored as false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        Var var{c.value};
        rt::Value get = newGet(var);
        EXPECT_EQ(rt::send(get, "Type").text(), c.type);
        EXPECT_TRUE(rt::send(get, "Buffer").isNil()) << "loaded at SetFocus";
        rt::send(get, "SetFocus");
        EXPECT_EQ(rt::send(get, "Buffer").text(), c.buffer);
        EXPECT_EQ(rt::send(get, "Pos").num(), 1);
        rt::send(get, "_Buffer", {c.typed});
        rt::send(get, "Assign");
        EXPECT_EQ(var.v.typeLetter(), c.expected.typeLetter());
        EXPECT_TRUE(var.v.same(c.expected)) << var.v.typeLetter();
        // Decimals are checked apart from same(), so 34.50 must come back with exactly 2.
        if (c.expected.isNumber()) {
            EXPECT_EQ(var.v.decimals(), c.expected.decimals());
        }
    }
}

TEST(KitGet, VarGetVarPutUpdateBufferAndPositions) {
    Var var{"hola"};
    rt::Value get = newGet(var);
    rt::send(get, "_Buffer", {"x"});
    rt::send(get, "Assign");
    // Assign writes nothing until SetFocus has loaded the buffer.
    EXPECT_EQ(var.v.text(), "hola") << "no Assign before the Get has the focus";
    rt::send(get, "SetFocus");
    EXPECT_EQ(rt::send(get, "VarGet").text(), "hola");
    rt::send(get, "VarPut", {42});
    EXPECT_EQ(var.v.num(), 42);
    EXPECT_EQ(rt::send(get, "Type").text(), "N");
    EXPECT_EQ(rt::send(get, "Buffer").text(), "hola") << "VarPut leaves the buffer alone";
    rt::send(get, "UpdateBuffer");
    EXPECT_EQ(rt::send(get, "Buffer").text(), "        42");
    rt::send(get, "_Buffer", {"ab   "});
    rt::send(get, "End");
    // End goes past the last non-blank character: "ab   " has two, so the position is 3.
    EXPECT_EQ(rt::send(get, "Pos").num(), 3);
    rt::send(get, "Home");
    EXPECT_EQ(rt::send(get, "Pos").num(), 1);
    rt::send(get, "_Cargo", {"dueno"});
    EXPECT_EQ(rt::send(get, "Cargo").text(), "dueno");
}

}  // namespace
