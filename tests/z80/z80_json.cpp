// tests/z80/z80_json.cpp — recursive-descent JSON reader into a flat node array.
#include "tests/z80/z80_json.h"
#include <cstdio>
#include <cstring>

namespace {

// Turns doc.text into doc.nodes by recursive descent, then answers lookups on the result by node
// index. json_parse starts parse_value at the first byte; parse_value hands objects and arrays to
// parse_container, which calls it back for the children. The functions share one json_parser,
// whose pos moves forward through the text, and signal failure with -1 or false, which callers
// pass straight up. Nodes are referred to by index rather than by pointer because the array may
// move while it grows. The lookups accept -1 as a node, so they can be chained without a check
// between them.
struct json_parser {
    json_doc& doc;
    size_t pos;
    int depth;
    const char* error;
};

// Keeps the first message, which is nearest the cause. Returning -1 lets node-returning callers
// write "return fail(...)"; bool callers compare it with 0 to get false.
int fail(json_parser& p, const char* message)
{
    if (!p.error) p.error = message;
    return -1;
}

void skip_space(json_parser& p)
{
    const std::string& t = p.doc.text;
    while (p.pos < t.size() && (t[p.pos] == ' ' || t[p.pos] == '\n' || t[p.pos] == '\r' || t[p.pos] == '\t'))
        p.pos++;
}

bool parse_string_span(json_parser& p, uint32_t& start, uint32_t& len)
{
    const std::string& t = p.doc.text;
    if (p.pos >= t.size() || t[p.pos] != '"') return fail(p, "string expected") >= 0;
    size_t i = p.pos + 1;
    while (i < t.size() && t[i] != '"') {
        // A backslash takes the next byte with it, so an escaped quote doesn't end the string.
        if (t[i] == '\\') i++;
        i++;
    }
    // Also catches a backslash as the last byte, where i has stepped past the end.
    if (i >= t.size()) return fail(p, "unterminated string") >= 0;
    start = uint32_t(p.pos + 1);
    len = uint32_t(i - p.pos - 1);
    p.pos = i + 1;
    return true;
}

int parse_value(json_parser& p);

int new_node(json_parser& p, json_type type)
{
    json_node n{};
    n.type = type;
    n.first_child = -1;
    n.next_sibling = -1;
    p.doc.nodes.push_back(n);
    return int(p.doc.nodes.size() - 1);
}

int parse_container(json_parser& p, bool object)
{
    // The limit bounds the recursion, and so the stack: 64 open containers are accepted, the 65th
    // fails.
    if (++p.depth > 64) return fail(p, "nesting too deep");
    // The container takes its index before its children do, so the outermost value is at index 0.
    int self = new_node(p, object ? json_object : json_array);
    p.pos++;
    int last = -1;
    skip_space(p);
    const std::string& t = p.doc.text;
    char close = object ? '}' : ']';
    if (p.pos < t.size() && t[p.pos] == close) {
        p.pos++;
        p.depth--;
        return self;
    }
    for (;;) {
        uint32_t key = 0, key_len = 0;
        skip_space(p);
        if (object) {
            if (!parse_string_span(p, key, key_len)) return -1;
            skip_space(p);
            if (p.pos >= t.size() || t[p.pos] != ':') return fail(p, "':' expected");
            p.pos++;
        }
        int child = parse_value(p);
        if (child < 0) return -1;
        // The key was read before the child had a node, so it is stored now. Array elements get a
        // length of 0.
        p.doc.nodes[size_t(child)].key = key;
        p.doc.nodes[size_t(child)].key_len = key_len;
        // For [7,8] the array is node 0: first_child becomes 1, then node 1 gets next_sibling 2,
        // and node 2 keeps -1.
        if (last < 0)
            p.doc.nodes[size_t(self)].first_child = child;
        else
            p.doc.nodes[size_t(last)].next_sibling = child;
        last = child;
        skip_space(p);
        if (p.pos >= t.size()) return fail(p, "unexpected end");
        if (t[p.pos] == ',') {
            // After a comma a value or key must follow, so [1,] fails in parse_value at the
            // bracket.
            p.pos++;
            continue;
        }
        if (t[p.pos] == close) {
            p.pos++;
            p.depth--;
            return self;
        }
        return fail(p, "',' or end of container expected");
    }
}

int parse_value(json_parser& p)
{
    skip_space(p);
    const std::string& t = p.doc.text;
    if (p.pos >= t.size()) return fail(p, "value expected");
    char c = t[p.pos];
    if (c == '{' || c == '[') return parse_container(p, c == '{');
    if (c == '"') {
        int n = new_node(p, json_string);
        uint32_t start, len;
        if (!parse_string_span(p, start, len)) return -1;
        p.doc.nodes[size_t(n)].text = start;
        p.doc.nodes[size_t(n)].text_len = len;
        return n;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        bool neg = c == '-';
        if (neg) p.pos++;
        int64_t v = 0;
        size_t digits = 0;
        // Stopping at 18 digits keeps v below 10^18, which fits int64_t, so neither the sum nor
        // the negation can overflow.
        while (p.pos < t.size() && t[p.pos] >= '0' && t[p.pos] <= '9' && digits < 18) {
            v = v * 10 + (t[p.pos++] - '0');
            digits++;
        }
        if (digits == 0 || (p.pos < t.size() && (t[p.pos] == '.' || t[p.pos] == 'e' || t[p.pos] == 'E' ||
                                                  (t[p.pos] >= '0' && t[p.pos] <= '9'))))
            return fail(p, "only integers up to 18 digits are supported");
        int n = new_node(p, json_number);
        p.doc.nodes[size_t(n)].number = neg ? -v : v;
        return n;
    }
    static const struct { const char* word; json_type type; int64_t value; } words[] = {
        {"null", json_null, 0}, {"true", json_bool, 1}, {"false", json_bool, 0}};
    for (const auto& w : words) {
        size_t len = strlen(w.word);
        // compare cuts the range at the end of the text, so a word broken off there is unequal
        // rather than read past the end.
        if (t.compare(p.pos, len, w.word) == 0) {
            p.pos += len;
            int n = new_node(p, w.type);
            p.doc.nodes[size_t(n)].number = w.value;
            return n;
        }
    }
    return fail(p, "unexpected character");
}

}  // namespace

bool json_parse(json_doc& doc, char* err, size_t err_size)
{
    doc.nodes.clear();
    doc.nodes.reserve(doc.text.size() / 4 + 16);
    json_parser p{doc, 0, 0, nullptr};
    int root = parse_value(p);
    // A successful root is node 0, the first one made; a failure gives -1.
    if (root == 0) {
        skip_space(p);
        if (p.pos == doc.text.size()) return true;
        p.error = "trailing characters";
    }
    snprintf(err, err_size, "JSON error at byte %zu: %s", p.pos, p.error ? p.error : "no value");
    return false;
}

int json_member(const json_doc& doc, int object, const char* key)
{
    if (object < 0 || doc.nodes[size_t(object)].type != json_object) return -1;
    size_t len = strlen(key);
    // Walks the members in source order, so a repeated key yields the first one.
    for (int c = doc.nodes[size_t(object)].first_child; c >= 0; c = doc.nodes[size_t(c)].next_sibling) {
        const json_node& n = doc.nodes[size_t(c)];
        if (n.key_len == len && doc.text.compare(n.key, len, key) == 0) return c;
    }
    return -1;
}

int json_child(const json_doc& doc, int array, int n)
{
    if (array < 0) return -1;
    // Values without children hold -1 here, so asking one for a child gives -1, as does an n past
    // the end.
    int c = doc.nodes[size_t(array)].first_child;
    while (c >= 0 && n-- > 0) c = doc.nodes[size_t(c)].next_sibling;
    return c;
}

int json_count(const json_doc& doc, int container)
{
    if (container < 0) return 0;
    int count = 0;
    for (int c = doc.nodes[size_t(container)].first_child; c >= 0; c = doc.nodes[size_t(c)].next_sibling) count++;
    return count;
}

bool json_text_is(const json_doc& doc, int node, const char* s)
{
    if (node < 0 || doc.nodes[size_t(node)].type != json_string) return false;
    const json_node& n = doc.nodes[size_t(node)];
    return n.text_len == strlen(s) && doc.text.compare(n.text, n.text_len, s) == 0;
}
