// host/update_check.cpp — the check thread, its start and back-off, and what
// the menu reads from it.
#include "host/update_check.h"
#include "host/build_commit.h"
#include "host/update_check_reply.h"
#include "host/update_settings.h"
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

update_check_state update_check;

namespace {

constexpr const char latest_release_path[] = "/repos/wexfold/copperkettle/releases/latest";
constexpr const char tag_ref_path[] = "/repos/wexfold/copperkettle/git/ref/tags/%s";
constexpr const char tag_object_path[] = "/repos/wexfold/copperkettle/git/tags/%s";
constexpr int32_t max_attempts = 2;   // the first check and one retry
#define LETTERS_AND_DIGITS "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"

int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t run_check()
{
    update_check_state& u = update_check;
    char tag[sizeof u.tag];
    char sha[41];
    char path[128];
    char about[64];
    update_target_type type;
    if (!http_get(latest_release_path, u.response, sizeof u.response)) return update_idle;
    if (!update_reply_tag(u.response, tag, sizeof tag, u.error, sizeof u.error)) return update_idle;
    snprintf(path, sizeof path, tag_ref_path, tag);
    snprintf(about, sizeof about, "tag %s", tag);
    if (!http_get(path, u.response, sizeof u.response)) return update_idle;
    if (!update_reply_target(u.response, about, sha, &type, u.error, sizeof u.error)) return update_idle;
    if (type == update_target_tag) {
        // An annotated tag's reference names the tag object, not the commit:
        // one more request, on the same service, reads the commit from it. A
        // tag of a tag is not followed further (every request counts against
        // the service's limit for the address).
        snprintf(path, sizeof path, tag_object_path, sha);
        snprintf(about, sizeof about, "tag object %s", sha);
        if (!http_get(path, u.response, sizeof u.response)) return update_idle;
        if (!update_reply_target(u.response, about, sha, &type, u.error, sizeof u.error)) return update_idle;
        if (type != update_target_commit) {
            snprintf(u.error, sizeof u.error, "tag %s is a tag of a tag", tag);
            return update_idle;
        }
    }
    memcpy(u.tag, tag, sizeof tag);
    return strcmp(sha, u.build_commit) == 0 ? update_up_to_date : update_newer;
}

void update_check_thread()
{
    int32_t result = run_check();
    if (result == update_idle) update_check.failed_at_ms = update_check.now_ms();
    // Everything the menu may read is written; nothing is touched after this.
    update_check.state.store(result, std::memory_order_release);
}

// An override from the environment (unset or empty: none); false when it is
// malformed.
bool read_override(const char* name, char* out, size_t out_size, const char* allowed)
{
    const char* v = getenv(name);
    if (!v || !v[0]) return true;
    if (strlen(v) >= out_size || (allowed && strspn(v, allowed) != strlen(v))) return false;
    snprintf(out, out_size, "%s", v);
    return true;
}

} // namespace

void update_check_reset()
{
    update_check_state& u = update_check;
    u.state.store(update_idle, std::memory_order_relaxed);
    u.tag[0] = 0;
    u.response[0] = 0;
    u.error[0] = 0;
    u.failed_at_ms = 0;
    u.attempts = 0;
    u.build_commit = CK_BUILD_COMMIT;
    u.release_page_base = CK_RELEASE_PAGE_URL;
    u.connect_timeout_ms = 5000;
    u.transfer_timeout_ms = 15000;
    u.retry_after_ms = 60000;
    u.now_ms = steady_ms;

    snprintf(u.host, sizeof u.host, "%s", CK_UPDATE_HOST_DEFAULT);
    snprintf(u.ca_file, sizeof u.ca_file, "%s", CK_UPDATE_CA_FILE_DEFAULT);
    char port[8];
    snprintf(port, sizeof port, "%d", CK_UPDATE_PORT_DEFAULT);
    // The host ends up in a URL: letters, digits, dots and dashes only, so an
    // override cannot smuggle in a user name, a path or another port.
    bool ok = read_override("CK_UPDATE_HOST", u.host, sizeof u.host, "-." LETTERS_AND_DIGITS)
           && read_override("CK_UPDATE_PORT", port, sizeof port, "0123456789")
           && read_override("CK_UPDATE_CA_FILE", u.ca_file, sizeof u.ca_file, nullptr);
    u.port = atoi(port);
    u.disabled = !ok || u.port < 1 || u.port > 65535;
    u.configured = true;
}

void update_check_start()
{
    update_check_state& u = update_check;
    if (!u.configured) update_check_reset();
    if (u.disabled || u.ui_test_mode || strlen(u.build_commit) != 40) return;
    if (u.state.load(std::memory_order_acquire) != update_idle) return;
    // Without network every check fails: one retry after a while, then quiet,
    // rather than a thread and a request on every menu frame.
    if (u.attempts >= max_attempts) return;
    if (u.attempts > 0 && u.now_ms() - u.failed_at_ms < u.retry_after_ms) return;
    static bool library_ready = false;
    if (!library_ready) {
        // Once, on this thread: the libraries' set-up is not safe to race. The
        // check thread is never joined and may still be inside TLS when the
        // program quits, so TLS must not free its state at exit under it.
        if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1 ||
            curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            u.attempts = max_attempts;
            return;
        }
        library_ready = true;
    }
    u.attempts++;
    u.state.store(update_checking, std::memory_order_relaxed);
    try {
        std::thread(update_check_thread).detach();   // never joined: it ends by itself
    } catch (const std::system_error&) {
        u.failed_at_ms = u.now_ms();
        u.state.store(update_idle, std::memory_order_relaxed);
    }
}

const char* update_status_text()
{
    switch (update_check.state.load(std::memory_order_acquire)) {
    case update_up_to_date: return "Up to date";
    case update_newer: return "Update";
    default: return nullptr;
    }
}

bool update_available()
{
    return update_check.state.load(std::memory_order_acquire) == update_newer;
}

void open_release_page()
{
    if (!update_available() || !update_check.open_url) return;
    char url[512];
    snprintf(url, sizeof url, "%s%s", update_check.release_page_base, update_check.tag);
    update_check.open_url(url);
}
