// The update check against a real HTTPS exchange with a server of the test's
// own on the loopback address, reached through the environment settings.
#include "host/update_check.h"
#include "https_test_server.h"
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <string>
#include <thread>

#include "tests/test_time.h"

namespace {

// Both are 40 lower-case hex digits, the form the check accepts. The release counts as up to date
// when its commit equals our_commit and as newer when it does not.
const char our_commit[] = "3f1c0a9e5b7d2468ace013579bdf2468ace01357";
const char other_commit[] = "9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a291807";
const char latest_path[] = "/repos/wexfold/copperkettle/releases/latest";
const std::string tag_path = "/repos/wexfold/copperkettle/git/ref/tags/";

// The certificates of this process, made once in a folder of their own.
struct certificates {
    std::string dir;
    bool ok = false;
    std::string crt(const char* name) const { return dir + "/" + name + ".crt"; }
    std::string key(const char* name) const { return dir + "/" + name + ".key"; }
};

// Made on the first call and shared by all the tests, as each certificate costs a run of openssl.
// On failure ok stays false, which SetUp turns into a failed test.
const certificates& certs()
{
    // Never destroyed: the exit handler that removes the folder still reads it.
    static certificates* c = [] {
        certificates* made = new certificates;
        char tmpl[] = "/tmp/ck_update_test_XXXXXX";
        if (!mkdtemp(tmpl)) return made;
        made->dir = tmpl;
        // loopback is the one the tests trust by default. stranger names the same address but is
        // signed by its own key, so only the trust check can refuse it. elsewhere names another
        // host, so it fails on the name even where it is trusted itself.
        made->ok = make_test_certificate(made->dir, "loopback", "IP:127.0.0.1") &&
                   make_test_certificate(made->dir, "stranger", "IP:127.0.0.1") &&
                   make_test_certificate(made->dir, "elsewhere", "DNS:other.invalid");
        // The handler captures nothing, as atexit takes a plain function, and so finds the folder
        // by calling certs() again.
        atexit([] { std::filesystem::remove_all(certs().dir); });
        return made;
    }();
    return *c;
}

// The check reads this in place of a real clock, so the tests can move hours ahead without waiting
// and the back-off is exact to the millisecond. It moves only when a test sets it.
int64_t fake_clock_ms = 0;
int64_t fake_now() { return fake_clock_ms; }

// Addresses the check would have opened in a browser, kept here in order.
std::vector<std::string> opened_urls;
void record_open(const char* url) { opened_urls.push_back(url); }

// tag_json goes in as it is, so a case can pass a quoted string as well as null, a number or an
// object.
std::string latest_body(const std::string& tag_json) { return "{\"url\":\"x\",\"tag_name\":" + tag_json + ",\"name\":\"Kettle\"}"; }
// A tag reference as the service sends it: the object the tag names.
std::string ref_body(const std::string& sha_json, const char* type = "commit")
{
    // The address in the reply leads to a host that does not exist. A check that followed it,
    // instead of building the path from the sha, would fail.
    return "{\"ref\":\"refs/tags/v1\",\"node_id\":\"R1\",\"object\":{\"sha\":" + sha_json + ",\"type\":\"" + type +
           "\",\"url\":\"https://elsewhere.invalid/x\"}}";
}
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// An annotated tag: its reference names this tag object, which names the commit.
const char tag_object_sha[] = "5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b";
const std::string tag_object_path = "/repos/wexfold/copperkettle/git/tags/" + std::string(tag_object_sha);
// There are two sha members: the one at the top is the tag object's own id, the one inside object
// is what the tag points to. Taking the first one found would compare the wrong id.
std::string tag_object_body(const std::string& sha_json, const char* type = "commit")
{
    return "{\"sha\":\"" + std::string(tag_object_sha) + "\",\"tag\":\"v1\",\"tagger\":{\"name\":\"K\"}," +
           "\"object\":{\"sha\":" + sha_json + ",\"type\":\"" + type + "\"},\"message\":\"Kettle\\n\"}";
}

// Gives each test its own server and a known starting state. The check itself is one global object
// that outlives the tests, so SetUp and point_at set again what an earlier test may have changed.
// The usual order is replies, serve(), point_at(), check_once(), because the port is known only
// once the server runs.
class update_check_test : public ::testing::Test {
protected:
    https_test_server server;

    void SetUp() override
    {
        ASSERT_TRUE(certs().ok) << "the openssl command made no certificates";
        setenv("no_proxy", "127.0.0.1", 1);   // loopback never goes through a proxy
        // Starts above 0, so that a recorded time differs from a field that was never set.
        fake_clock_ms = 1000;
        opened_urls.clear();
        update_check.ui_test_mode = false;
        update_check.open_url = record_open;
    }
    // Runs also after a fatal failure in the test, so the server's thread is joined before the
    // server is destroyed.
    void TearDown() override { test_server_stop(server); }

    // cert is the name of one of the certificates in certs(). A server that is already running is
    // stopped first, by test_server_start.
    bool serve(server_mode mode = server_mode::answer, const char* cert = "loopback")
    {
        return test_server_start(server, certs().crt(cert), certs().key(cert), mode);
    }

    // Points the check at port through the environment, as a test run of the
    // whole program would, then starts from a fresh run.
    // An empty ca leaves the system's certificate store.
    void point_at(int port, const char* ca = "loopback")
    {
        setenv("CK_UPDATE_HOST", "127.0.0.1", 1);
        setenv("CK_UPDATE_PORT", std::to_string(port).c_str(), 1);
        setenv("CK_UPDATE_CA_FILE", ca[0] ? certs().crt(ca).c_str() : "", 1);
        // Comes before the fields below, because a reset puts the program's own commit id back and
        // would undo an id set earlier.
        update_check_reset();
        update_check.build_commit = our_commit;
        // Long enough for a handshake on a busy machine under the sanitizers;
        // the tests of the time-outs themselves set short ones.
        update_check.connect_timeout_ms = test_milliseconds(5000);
        update_check.transfer_timeout_ms = test_milliseconds(10000);
        update_check.now_ms = fake_now;
    }

    // The check's result once its thread is done. The deadline only guards
    // against a check that never ends; the time-outs keep every case short.
    int32_t finish()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_seconds(20));
        while (update_check.state.load() == update_checking && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // If the deadline passed, this is still update_checking, which no caller expects, so a
        // check that hangs shows as a failure.
        return update_check.state.load();
    }

    // Runs one check from start to end. The count of attempts is compared because update_idle is
    // the result both of a check that failed and of one that never started.
    int32_t check_once()
    {
        int32_t attempts = update_check.attempts;
        update_check_start();
        EXPECT_EQ(update_check.attempts, attempts + 1) << "the check did not start";
        return finish();
    }
};

TEST_F(update_check_test, up_to_date_and_update_available)
{
    struct success_case {
        const char* name;
        std::string latest;
        std::string ref;
        const char* tag;
        int32_t want;
        std::string tag_object = "";   // the annotated tag's object; empty: a plain tag, two requests only
    };
    // The longest tag accepted, as 32 characters are refused in the next test. It also holds a
    // dot, a dash, an underscore, a digit and capitals, which all have to pass.
    const std::string tag31 = "v2025.06.30-rc_1.Kettle-Spout-X";
    std::string exact_cap = latest_body(quoted("v1.5"));
    // Blanks after the closing brace are still valid JSON. They bring the reply to
    // update_response_size - 1 bytes, the most that is accepted; one byte more is refused in the
    // next test.
    exact_cap.append(update_response_size - 1 - exact_cap.size(), ' ');
    const success_case cases[] = {
        {"the service's commit is ours", latest_body(quoted("v1.4.2")), ref_body(quoted(our_commit)), "v1.4.2", update_up_to_date},
        {"another commit", latest_body(quoted("v1.4.2")), ref_body(quoted(other_commit)), "v1.4.2", update_newer},
        {"tag of 31 characters after blanks around the colon", "{\"tag_name\" \r\n\t:  \"" + tag31 + "\"}",
         ref_body(quoted(other_commit)), tag31.c_str(), update_newer},
        {"a reply that fills the buffer to the last byte", exact_cap, ref_body(quoted(other_commit)), "v1.5", update_newer},
        {"another object's tag_name before the release's", "{\"author\":{\"tag_name\":\"v0.1\"},\"tag_name\":\"v2.0\"}",
         ref_body(quoted(our_commit)), "v2.0", update_up_to_date},
        {"a key ending in tag_name before the release's", "{\"my\\\"tag_name\":\"v0.1\",\"tag_name\":\"v2.0\"}",
         ref_body(quoted(our_commit)), "v2.0", update_up_to_date},
        {"another member's sha before the object's, type before sha",
         "{\"tag_name\":\"v1\"}", "{\"verification\":{\"sha\":\"" + std::string(other_commit) +
         "\"},\"object\":{\"type\":\"commit\",\"sha\":\"" + our_commit + "\"}}", "v1", update_up_to_date},
        {"an annotated tag followed to our commit", latest_body(quoted("v1")), ref_body(quoted(tag_object_sha), "tag"), "v1",
         update_up_to_date, tag_object_body(quoted(our_commit))},
        {"an annotated tag followed to another commit", latest_body(quoted("v1")), ref_body(quoted(tag_object_sha), "tag"),
         "v1", update_newer, tag_object_body(quoted(other_commit))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server has to be stopped before its replies are cleared, since the clearing takes no
        // lock and the serving thread reads the same map. A stop alone keeps the replies, so those
        // of the case before would still be served.
        test_server_stop(server);
        server.replies.clear();
        test_server_reply(server, latest_path, 200, c.latest);
        test_server_reply(server, tag_path + c.tag, 200, c.ref);
        if (!c.tag_object.empty()) test_server_reply(server, tag_object_path, 200, c.tag_object);
        ASSERT_TRUE(serve());
        point_at(server.port);
        opened_urls.clear();

        ASSERT_EQ(check_once(), c.want) << update_check.error;
        EXPECT_STREQ(update_check.tag, c.tag);
        // Called whatever the result, to show that it opens a page only when there is a newer
        // release.
        open_release_page();
        if (c.want == update_up_to_date) {
            EXPECT_STREQ(update_status_text(), "Up to date");
            EXPECT_FALSE(update_available());
            EXPECT_TRUE(opened_urls.empty()) << "no page to open when up to date";
        } else {
            EXPECT_STREQ(update_status_text(), "Update");
            EXPECT_TRUE(update_available());
            ASSERT_EQ(opened_urls.size(), 1u);
            EXPECT_EQ(opened_urls[0], std::string(update_check.release_page_base) + c.tag);
        }
        auto requests = test_server_requests(server);
        // One request for the latest release and one for its tag; an annotated tag needs a third
        // to get from the tag object to the commit.
        size_t want_requests = c.tag_object.empty() ? 2 : 3;
        ASSERT_EQ(requests.size(), want_requests) << "a plain tag needs no third request";
        // rfind with position 0 can match only at the very start, so this tests for a prefix. The
        // line end after HTTP/1.1 makes sure nothing follows the path.
        EXPECT_EQ(requests[0].rfind(std::string("GET ") + latest_path + " HTTP/1.1\r\n", 0), 0u) << requests[0];
        EXPECT_EQ(requests[1].rfind("GET " + tag_path + c.tag + " HTTP/1.1\r\n", 0), 0u) << requests[1];
        if (want_requests == 3) {   // the same service, never the address the reply names
            EXPECT_EQ(requests[2].rfind("GET " + tag_object_path + " HTTP/1.1\r\n", 0), 0u) << requests[2];
        }
        for (const std::string& r : requests)
            EXPECT_NE(r.find("\r\nUser-Agent: CopperKettle\r\n"), std::string::npos) << r;

        // A day later, far beyond any back-off, a check that has a result must still not run
        // again.
        fake_clock_ms += 24 * 3600 * 1000;
        update_check_start();
        EXPECT_EQ(update_check.state.load(), c.want) << "a finished check is not repeated";
        // Equal to the number of requests, as the server closes the connection after each reply.
        // An extra check would show here as more connections.
        EXPECT_EQ(test_server_connections(server), int(want_requests));
    }
}

// Feeds the check one bad reply at a time and expects the same quiet outcome each time: idle, no
// text, no page to open. The case differs in the reason given and in how many requests were made
// before it stopped.
TEST_F(update_check_test, refusals_leave_the_check_idle_and_silent)
{
    struct refusal_case {
        const char* name;
        std::string latest;      // the latest release's body (status 200 unless latest_status)
        std::string ref;         // the body for tag "v1" (status 200 unless ref_status)
        int latest_status;
        int ref_status;
        // Shows how far the check got: 1 when the release's reply was refused, 2 when the tag's
        // was, 3 when the tag object's was.
        size_t want_requests;    // requests the server saw
        const char* want_error;  // part of the reason
        std::string tag_object = "";   // the annotated tag's object; empty: none (404)
        int tag_object_status = 200;
    };
    const std::string good_latest = latest_body(quoted("v1"));
    const std::string good_ref = ref_body(quoted(other_commit));
    // Filled up to exactly update_response_size bytes, one more than the longest reply accepted
    // above. The JSON in it is valid, so only the length can be the reason.
    std::string over_cap = good_latest + std::string(update_response_size - good_latest.size(), ' ');
    const refusal_case cases[] = {
        {"tag with a slash", latest_body(quoted("v1/2")), good_ref, 200, 200, 1, "tag_name"},
        {"tag with a blank", latest_body(quoted("v1 2")), good_ref, 200, 200, 1, "tag_name"},
        {"tag with a backslash", latest_body(quoted("v1\\\"2")), good_ref, 200, 200, 1, "tag_name"},
        {"tag of 32 characters", latest_body(quoted(std::string(32, 'v'))), good_ref, 200, 200, 1, "tag_name"},
        {"empty tag", latest_body(quoted("")), good_ref, 200, 200, 1, "tag_name"},
        {"tag that is a dot segment", latest_body(quoted("..")), good_ref, 200, 200, 1, "tag_name"},
        {"tag value a number", latest_body("12"), good_ref, 200, 200, 1, "tag_name"},
        {"tag value never closed", "{\"tag_name\": \"v1", good_ref, 200, 200, 1, "tag_name"},
        {"no tag_name key", "{\"name\":\"v1\",\"tag\":\"v1\"}", good_ref, 200, 200, 1, "tag_name"},
        {"commit of 39 characters", good_latest, ref_body(quoted(std::string(other_commit, 39))), 200, 200, 2, "sha"},
        {"commit of 41 characters", good_latest, ref_body(quoted(std::string(other_commit) + "0")), 200, 200, 2, "sha"},
        {"commit value null", good_latest, ref_body("null"), 200, 200, 2, "sha"},
        {"no sha key", good_latest, "{\"ref\":\"refs/tags/v1\"}", 200, 200, 2, "sha"},
        {"latest release over the cap", over_cap, good_ref, 200, 200, 1, "longer than 16383"},
        {"tag ref over the cap", good_latest, good_ref + std::string(update_response_size, ' '), 200, 200, 2, "longer than"},
        {"404 with a usable body", good_latest, good_ref, 404, 200, 1, "HTTP status 404"},
        {"tag ref 500 with a usable body", good_latest, good_ref, 200, 500, 2, "HTTP status 500"},
        // Malformed JSON and members of the wrong type or place.
        {"two colons after the key", "{\"tag_name\": : \"v1\"}", good_ref, 200, 200, 1, "tag_name"},
        {"a comma before the brace", "{\"tag_name\":\"v1\",}", good_ref, 200, 200, 1, "tag_name"},
        {"a second object after the first", good_latest + "{\"tag_name\":\"v2\"}", good_ref, 200, 200, 1, "tag_name"},
        {"the reply an array", "[" + good_latest + "]", good_ref, 200, 200, 1, "tag_name"},
        {"tag_name only inside another object", "{\"release\":" + good_latest + "}", good_ref, 200, 200, 1, "tag_name"},
        {"tag_name only at the end of a longer key", "{\"my\\\"tag_name\":\"v1\"}", good_ref, 200, 200, 1, "tag_name"},
        {"tag value null", latest_body("null"), good_ref, 200, 200, 1, "tag_name"},
        {"tag value an object", latest_body("{\"name\":\"v1\"}"), good_ref, 200, 200, 1, "tag_name"},
        {"tag value true", latest_body("true"), good_ref, 200, 200, 1, "tag_name"},
        {"tag ref never closed", good_latest, "{\"object\":{\"sha\":\"" + std::string(other_commit) + "\"", 200, 200, 2, "sha"},
        {"sha only at the top of the tag ref", good_latest, "{\"ref\":\"refs/tags/v1\",\"sha\":\"" + std::string(other_commit) + "\"}",
         200, 200, 2, "sha"},
        {"object a string", good_latest, "{\"object\":\"" + std::string(other_commit) + "\"}", 200, 200, 2, "sha"},
        {"object's sha a number", good_latest, "{\"object\":{\"sha\":40,\"type\":\"commit\"}}", 200, 200, 2, "sha"},
        {"commit in capitals", good_latest, ref_body(quoted("9E8D7C6B5A4F3E2D1C0B9A8F7E6D5C4B3A291807")), 200, 200, 2, "sha"},
        {"object without a type", good_latest, "{\"object\":{\"sha\":\"" + std::string(other_commit) + "\"}}", 200, 200, 2,
         "neither a commit nor a tag"},
        {"object's type a number", good_latest, "{\"object\":{\"sha\":\"" + std::string(other_commit) + "\",\"type\":1}}", 200,
         200, 2, "neither a commit nor a tag"},
        {"object a tree", good_latest, ref_body(quoted(other_commit), "tree"), 200, 200, 2, "neither a commit nor a tag"},
        // An annotated tag: its object must lead to a commit in one more request.
        {"a tag object id that is a path", good_latest, ref_body(quoted("0123456789abcdef0123456789abcdef/../../x"), "tag"), 200,
         200, 2, "sha"},
        {"the tag object missing", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3, "HTTP status 404"},
        {"the tag object 403 with a usable body", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3,
         "HTTP status 403", tag_object_body(quoted(our_commit)), 403},
        {"the tag object no JSON", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3, "tag object",
         "{\"object\":"},
        {"the tag object's sha only at its top", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3, "sha",
         "{\"sha\":\"" + std::string(our_commit) + "\"}"},
        {"the tag object's commit of 39 characters", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3, "sha",
         tag_object_body(quoted(std::string(our_commit, 39)))},
        {"a tag of a tag", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3, "tag of a tag",
         tag_object_body(quoted(other_commit), "tag")},
        {"the tag object over the cap", good_latest, ref_body(quoted(tag_object_sha), "tag"), 200, 200, 3, "longer than",
         tag_object_body(quoted(our_commit)) + std::string(update_response_size, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_server_stop(server);
        server.replies.clear();
        test_server_reply(server, latest_path, c.latest_status, c.latest);
        test_server_reply(server, tag_path + "v1", c.ref_status, c.ref);
        // A case without a tag object adds no reply for its path, and the server then answers 404
        // by itself.
        if (!c.tag_object.empty()) test_server_reply(server, tag_object_path, c.tag_object_status, c.tag_object);
        ASSERT_TRUE(serve());
        point_at(server.port);

        // check_once has already made sure that the check started, so idle here means that it ran
        // and gave up.
        EXPECT_EQ(check_once(), update_idle);
        // The reason is kept for a maintainer even though the menu shows nothing. Only a part is
        // compared, enough to tell that the right rule refused the reply.
        EXPECT_NE(std::string(update_check.error).find(c.want_error), std::string::npos) << update_check.error;
        EXPECT_EQ(update_status_text(), nullptr);
        EXPECT_FALSE(update_available());
        open_release_page();
        EXPECT_TRUE(opened_urls.empty());
        EXPECT_EQ(test_server_requests(server).size(), c.want_requests)
            << "a refused tag must never reach a request";
    }
}

// Each case stops before any reply arrives: in the handshake, while waiting, at the connection
// itself or at the certificate. The replies served are good ones, so a check that got through
// would end as update_newer and fail the test.
TEST_F(update_check_test, connections_that_fail_end_quickly_and_quietly)
{
    struct connection_case {
        const char* name;
        bool server_runs;
        server_mode mode;
        const char* server_cert;
        const char* trusted;
        int32_t transfer_timeout_ms;   // long where the connect time-out alone must end it
    };
    // In the first case the transfer limit is ten minutes, far more than finish() waits, so only
    // the 300 ms connect limit can end it in time. In the second the handshake succeeds and the
    // transfer limit of one second has to do it.
    const connection_case cases[] = {
        {"server never answers the handshake", true, server_mode::never_handshake, "loopback", "loopback", 600000},
        {"server never replies to the request", true, server_mode::never_reply, "loopback", "loopback", 1000},
        {"no server at all", false, server_mode::answer, "loopback", "loopback", 1000},
        {"certificate from an authority not trusted", true, server_mode::answer, "stranger", "loopback", 1000},
        {"certificate for another host", true, server_mode::answer, "elsewhere", "elsewhere", 1000},
        {"only the system's authorities trusted", true, server_mode::answer, "loopback", "", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_server_stop(server);
        test_server_reply(server, latest_path, 200, latest_body(quoted("v1")));
        test_server_reply(server, tag_path + "v1", 200, ref_body(quoted(other_commit)));
        // Used as it is when no server runs, so the connection is refused; otherwise replaced by
        // the server's own port.
        int port = unused_port();
        if (c.server_runs) {
            ASSERT_TRUE(serve(c.mode, c.server_cert));
            port = server.port;
        }
        point_at(port, c.trusted);
        // Set after point_at, which puts in the long limits the other tests need.
        update_check.connect_timeout_ms = 300;
        update_check.transfer_timeout_ms = c.transfer_timeout_ms;
        ASSERT_EQ(check_once(), update_idle) << "the check outlived its time-outs";
        EXPECT_EQ(update_status_text(), nullptr);
        EXPECT_NE(update_check.error[0], 0);
        // never_reply is left out because its handshake succeeds, so a request is rightly recorded
        // there. In the other cases with a server, the certificate has to be refused before
        // anything is sent.
        if (c.server_runs && c.mode == server_mode::answer) {
            EXPECT_TRUE(test_server_requests(server).empty()) << "a request went over an unverified connection";
        }
    }
}

TEST_F(update_check_test, a_failed_check_is_retried_once_after_the_back_off)
{
    // A status of 503 ends the check at its first request, so each failed check costs exactly one
    // connection.
    test_server_reply(server, latest_path, 503, "{}");
    ASSERT_TRUE(serve());
    point_at(server.port);

    ASSERT_EQ(check_once(), update_idle);
    // Menu frames keep asking; none of them may start a check within the back-off.
    for (int64_t t = 0; t < update_check.retry_after_ms; t += 16) {
        // Steps of 16 ms, about one frame at 60 per second, from the moment of the failure up to
        // just before the back-off ends.
        fake_clock_ms = update_check.failed_at_ms + t;
        update_check_start();
        ASSERT_EQ(update_check.state.load(), update_idle) << "restarted " << t << " ms after the failure";
    }
    EXPECT_EQ(test_server_connections(server), 1);

    // Then one retry, which succeeds this time.
    test_server_reply(server, latest_path, 200, latest_body(quoted("v1")));
    test_server_reply(server, tag_path + "v1", 200, ref_body(quoted(our_commit)));
    // Exactly at the end of the back-off the retry is allowed; the loop above stopped just short
    // of it.
    fake_clock_ms = update_check.failed_at_ms + update_check.retry_after_ms;
    EXPECT_EQ(check_once(), update_up_to_date) << update_check.error;
    // One from the failed check and two from the retry, which asks for the release and then for
    // its tag.
    EXPECT_EQ(test_server_connections(server), 3);
}

// A run of the program gets two attempts in all. After the second failure, time alone must not
// bring a third, however long the program stays open.
TEST_F(update_check_test, after_the_retry_fails_too_the_run_stays_quiet)
{
    test_server_reply(server, latest_path, 404, "{}");
    ASSERT_TRUE(serve());
    point_at(server.port);
    ASSERT_EQ(check_once(), update_idle);
    fake_clock_ms = update_check.failed_at_ms + update_check.retry_after_ms;
    ASSERT_EQ(check_once(), update_idle);
    for (int64_t hours = 1; hours <= 48; hours++) {
        // Asks once for each hour over two days, counted from the last failure.
        fake_clock_ms = update_check.failed_at_ms + hours * 3600 * 1000;
        update_check_start();
        ASSERT_EQ(update_check.state.load(), update_idle);
    }
    EXPECT_EQ(test_server_connections(server), 2);

    point_at(server.port);   // a new run of the program checks again
    EXPECT_EQ(check_once(), update_idle);
    // The server was not restarted, so its count goes on from 2. The reset inside point_at is what
    // allows the new attempt.
    EXPECT_EQ(test_server_connections(server), 3);
}

// The server accepts the request and stays silent, which keeps one check running for up to a
// second. Further starts during that time must neither open a second connection nor queue a check
// for later.
TEST_F(update_check_test, one_check_at_a_time)
{
    ASSERT_TRUE(serve(server_mode::never_reply));
    point_at(server.port);
    update_check.transfer_timeout_ms = 1000;
    update_check_start();
    // Ends early if the check finishes, so every start made here falls into a running check or
    // just after it. The clock stands still, so the back-off cannot run out meanwhile.
    for (int i = 0; i < 200 && update_check.state.load() == update_checking; i++) {
        update_check_start();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(finish(), update_idle);
    EXPECT_EQ(test_server_connections(server), 1);
}

// Each case has one setting that must keep the check from starting at all. The server runs with
// good replies, so a check that did start would be seen both in its result and in the server's
// count of connections.
TEST_F(update_check_test, never_started_without_a_commit_id_in_the_ui_test_mode_or_with_bad_settings)
{
    struct off_case {
        const char* name;
        const char* commit;
        bool ui_test;
        const char* host;
        const char* port;   // null: the server's
    };
    const off_case cases[] = {
        {"no commit id (not built from a checkout)", "", false, "127.0.0.1", nullptr},
        {"commit id of 39 characters", "3f1c0a9e5b7d2468ace013579bdf2468ace0135", false, "127.0.0.1", nullptr},
        {"UI-test mode", our_commit, true, "127.0.0.1", nullptr},
        {"host with a path", our_commit, false, "127.0.0.1/x", nullptr},
        {"host with a user name", our_commit, false, "me@127.0.0.1", nullptr},
        {"port of letters", our_commit, false, "127.0.0.1", "44x"},
        {"port 0", our_commit, false, "127.0.0.1", "0"},
        {"port beyond 65535", our_commit, false, "127.0.0.1", "70000"},
    };
    test_server_reply(server, latest_path, 200, latest_body(quoted("v1")));
    test_server_reply(server, tag_path + "v1", 200, ref_body(quoted(other_commit)));
    ASSERT_TRUE(serve());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts good settings back first, so that a bad host or port from the case before does not
        // carry over. The case's own values then replace them, and a second reset starts from the
        // changed environment.
        point_at(server.port);
        setenv("CK_UPDATE_HOST", c.host, 1);
        if (c.port) setenv("CK_UPDATE_PORT", c.port, 1);
        update_check_reset();
        update_check.build_commit = c.commit;
        update_check.ui_test_mode = c.ui_test;
        update_check.now_ms = fake_now;
        for (int frame = 0; frame < 10; frame++) {
            update_check_start();
            // An hour passes between frames, so a back-off cannot be what keeps the check from
            // starting.
            fake_clock_ms += 3600 * 1000;
        }
        EXPECT_EQ(update_check.state.load(), update_idle) << "a check started";
        // Idle alone could also mean a check that failed quickly; a count of 0 shows that none was
        // attempted.
        EXPECT_EQ(update_check.attempts, 0);
    }
    // Belongs to the global check, so it is put back for whatever runs next. The count below
    // covers all the cases, as the server ran through them without a restart.
    update_check.ui_test_mode = false;
    EXPECT_EQ(test_server_connections(server), 0);
}

// Runs a separate program for each try, since a crash while the process ends could not be seen
// from inside this one. The two modes leave its check waiting at different points, in the
// handshake or for the reply, and neither will get an answer.
TEST_F(update_check_test, quitting_while_a_check_runs_ends_the_program_cleanly)
{
    for (server_mode mode : {server_mode::never_handshake, server_mode::never_reply}) {
        ASSERT_TRUE(serve(mode));
        // The child process inherits the environment set here and so reaches this server. The
        // fields set on update_check stay in this process.
        point_at(server.port);
        // From no delay to 20 ms, each tried twice, so that the exit can meet the check at
        // different stages of its work.
        for (int delay_us : {0, 1000, 5000, 20000}) {
            for (int run = 0; run < 2; run++) {
                SCOPED_TRACE(delay_us);
                std::string cmd = std::string(CK_EXIT_PROBE) + " " + std::to_string(delay_us);
                int status = system(cmd.c_str());   // through the shell: a signal shows as 128 + its number
                ASSERT_TRUE(WIFEXITED(status));
                ASSERT_EQ(WEXITSTATUS(status), 0) << "the program did not end cleanly";
            }
        }
    }
}

// Compares the id built into the program with what git says about the source folder now. Where git
// is missing or the folder is no checkout, want stays empty and the program must carry an empty id
// too.
TEST(update_check_build, commit_id_is_the_checkout_head_or_empty)
{
    update_check_reset();
    std::string want;
    // Prints two lines, the top folder of the checkout and then the commit id, which are read
    // below in that order.
    std::string cmd = std::string("git -C '") + CK_SOURCE_DIR + "' rev-parse --show-toplevel HEAD 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char top[4096] = "", head[64] = "";
        if (fgets(top, sizeof top, p) && fgets(head, sizeof head, p)) {
            std::string t(top);
            // Drops the line end that fgets keeps, as it would otherwise be part of the folder's
            // name.
            t.pop_back();
            // A source folder that merely lies inside another project's checkout has a different
            // top folder, and that project's commit must not count as ours. equivalent() compares
            // the folders themselves, so a symbolic link in one of the paths makes no difference.
            // The length of 40 leaves out the line end after the id.
            if (std::filesystem::equivalent(t, CK_SOURCE_DIR)) want = std::string(head, 40);
        }
        pclose(p);
    }
    EXPECT_EQ(std::string(update_check.build_commit), want)
        << "the program carries another commit than the tree it was built from";
}

} // namespace
