// tests/z80/z80_json.h — a small JSON reader for the Z80 test data.
//
// The whole document is parsed into one flat node array; containers link
// their children through first_child / next_sibling. Strings and keys point
// into the source text (escapes are kept as written: the data uses none).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum json_type : uint8_t { json_null, json_bool, json_number, json_string, json_array, json_object };

struct json_node {
    json_type type;
    int64_t number;              // json_number (integral) and json_bool
    uint32_t text, text_len;     // json_string: offset and length in the source
    uint32_t key, key_len;       // member of an object: the key in the source
    int32_t first_child;         // -1 when empty
    int32_t next_sibling;        // -1 for the last one
};

struct json_doc {
    std::string text;
    std::vector<json_node> nodes;  // nodes[0] is the root
};

bool json_parse(json_doc& doc, char* err, size_t err_size);              // parses doc.text
int json_member(const json_doc& doc, int object, const char* key);       // child index or -1
int json_child(const json_doc& doc, int array, int n);                   // n-th element or -1
int json_count(const json_doc& doc, int container);                      // number of children
bool json_text_is(const json_doc& doc, int node, const char* s);         // string node equals s
