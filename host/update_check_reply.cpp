// host/update_check_reply.cpp — the release service's replies, parsed as JSON,
// so only the members asked for count: a "tag_name" inside another object, or
// inside a longer key or a string, is not the release's.
#include "host/update_check_reply.h"
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>

namespace {

// A reply that is one JSON object and nothing after it; null otherwise.
cJSON* parse_object(const char* body)
{
    cJSON* root = cJSON_ParseWithOpts(body, nullptr, 1);
    if (root && !cJSON_IsObject(root)) {
        cJSON_Delete(root);
        root = nullptr;
    }
    return root;
}

// The string of member name, or null when there is none or it is no string.
const char* string_member(const cJSON* object, const char* name)
{
    return cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(object, name));
}

bool tag_is_plain(const char* tag)
{
    static const char plain[] = "-._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (!tag[0] || strspn(tag, ".") == strlen(tag)) return false;   // "." and ".." name another resource
    return strspn(tag, plain) == strlen(tag);
}

bool is_commit_id(const char* s) { return strlen(s) == 40 && strspn(s, "0123456789abcdef") == 40; }

} // namespace

bool update_reply_tag(const char* body, char* tag, size_t tag_size, char* err, size_t err_size)
{
    cJSON* root = parse_object(body);
    if (!root) {
        snprintf(err, err_size, "no \"tag_name\" in the latest release: the reply is no JSON object");
        return false;
    }
    const char* value = string_member(root, "tag_name");
    bool ok = value && strlen(value) < tag_size && tag_is_plain(value);
    if (ok) snprintf(tag, tag_size, "%s", value);
    else if (value) snprintf(err, err_size, "unusable \"tag_name\" in the latest release");
    else snprintf(err, err_size, "no \"tag_name\" string at the top of the latest release");
    cJSON_Delete(root);
    return ok;
}

bool update_reply_target(const char* body, const char* about, char sha[41], update_target_type* type, char* err,
                         size_t err_size)
{
    cJSON* root = parse_object(body);
    if (!root) {
        snprintf(err, err_size, "no \"sha\" for %s: the reply is no JSON object", about);
        return false;
    }
    const cJSON* object = cJSON_GetObjectItemCaseSensitive(root, "object");
    const char* id = cJSON_IsObject(object) ? string_member(object, "sha") : nullptr;
    const char* kind = cJSON_IsObject(object) ? string_member(object, "type") : nullptr;
    bool ok = false;
    if (!cJSON_IsObject(object)) {
        snprintf(err, err_size, "no \"sha\" for %s: no \"object\" in the reply", about);
    } else if (!id || !is_commit_id(id)) {
        // It names the next request's path as well: 40 hexadecimal digits, nothing else.
        snprintf(err, err_size, "no 40-digit hexadecimal \"sha\" in the \"object\" of %s", about);
    } else if (!kind || (strcmp(kind, "commit") != 0 && strcmp(kind, "tag") != 0)) {
        snprintf(err, err_size, "the \"object\" of %s is neither a commit nor a tag (\"sha\" %s)", about, id);
    } else {
        memcpy(sha, id, 41);
        *type = strcmp(kind, "tag") == 0 ? update_target_tag : update_target_commit;
        ok = true;
    }
    cJSON_Delete(root);
    return ok;
}
