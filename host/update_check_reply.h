// host/update_check_reply.h — what the update check reads from the release
// service's JSON replies, read as JSON: the latest release's top-level
// "tag_name", and the "object" a tag reference or a tag object points at.
// Each returns false with a readable reason when the reply lacks it.
#pragma once
#include <cstddef>

enum update_target_type : int {
    update_target_commit,   // the tag is a plain one: this is its commit
    update_target_tag,      // an annotated tag: this is its tag object, which names the commit
};

// The latest release's tag: the "tag_name" string at the top of the reply,
// 1 to tag_size - 1 characters of "-", ".", "_", letters and digits, and not
// only dots (it goes into a request path and a web address).
bool update_reply_tag(const char* body, char* tag, size_t tag_size, char* err, size_t err_size);

// What a tag reference or a tag object points at: its "object"'s "sha", 40
// lower-case hexadecimal characters (written with the zero into sha[41]), and
// its "type", "commit" or "tag". about names the reply in the reason.
bool update_reply_target(const char* body, const char* about, char sha[41], update_target_type* type, char* err,
                         size_t err_size);
