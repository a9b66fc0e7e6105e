// tests/z80/z80_json_test.cpp — the test-data reader accepts the data's shape
// and turns anything broken into an error, never a crash.
#include "tests/z80/z80_json.h"

#include <gtest/gtest.h>

namespace {

// Checks json_parse and the lookup functions on small documents written in the source. One test
// walks a valid document by chained json_member and json_child calls; the other runs a table of
// broken texts and expects a refusal with a message.
TEST(z80_json, reads_the_shape_of_a_test)
{
    json_doc doc;
    doc.text = R"([{"name":"ED B0 0001","initial":{"pc":4564,"ram":[[4564,237],[4565,176]]},)"
               R"("cycles":[[4564,null,"r-m-"]],"ports":[[58361,155,"r"]],"neg":-5,"ok":true}])";
    char err[128];
    ASSERT_TRUE(json_parse(doc, err, sizeof err)) << err;
    // Node 0 is the outer array; its first element is the test object that the lookups below start
    // from.
    int test = json_child(doc, 0, 0);
    ASSERT_GE(test, 0);
    EXPECT_TRUE(json_text_is(doc, json_member(doc, test, "name"), "ED B0 0001"));
    int initial = json_member(doc, test, "initial");
    EXPECT_EQ(doc.nodes[size_t(json_member(doc, initial, "pc"))].number, 4564);
    int ram = json_member(doc, initial, "ram");
    EXPECT_EQ(json_count(doc, ram), 2);
    // The inner call picks the second pair, [4565,176], and the outer one its second element, 176.
    EXPECT_EQ(doc.nodes[size_t(json_child(doc, json_child(doc, ram, 1), 1))].number, 176);
    int cycle = json_child(doc, json_member(doc, test, "cycles"), 0);
    EXPECT_EQ(doc.nodes[size_t(json_child(doc, cycle, 1))].type, json_null);
    EXPECT_TRUE(json_text_is(doc, json_child(doc, json_child(doc, json_member(doc, test, "ports"), 0), 2), "r"));
    EXPECT_EQ(doc.nodes[size_t(json_member(doc, test, "neg"))].number, -5);
    EXPECT_EQ(json_member(doc, test, "missing"), -1);
    EXPECT_EQ(json_member(doc, ram, "pc"), -1);  // not an object
}

struct bad_json_case {
    const char* name;
    const char* text;
};
// Each text reaches a different check in the parser. The 20-digit number, for one, stops after 18
// digits and fails because another digit follows.
const bad_json_case bad_json_cases[] = {
    {"empty input", ""},
    {"truncated array", "[1,2"},
    {"truncated string", "[\"abc"},
    {"missing colon", "{\"a\" 1}"},
    {"trailing garbage", "[1] x"},
    {"fraction", "[1.5]"},
    {"number too long", "[12345678901234567890]"},
    {"unknown word", "[nul]"},
    {"nesting too deep", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]"},
    {"missing comma", "[1 2]"},
};

TEST(z80_json, broken_input_is_an_error)
{
    for (const bad_json_case& c : bad_json_cases) {
        SCOPED_TRACE(c.name);
        json_doc doc;
        doc.text = c.text;
        // Starts empty so that the check on err[0] proves json_parse wrote a message.
        char err[128] = "";
        EXPECT_FALSE(json_parse(doc, err, sizeof err));
        EXPECT_NE(err[0], 0);
    }
}

}  // namespace
