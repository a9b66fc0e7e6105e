// A small HTTPS server on 127.0.0.1 for the update check's tests: canned
// replies by path, a record of every request it was sent, and two ways of
// never answering. Certificates are made at test time with the openssl command.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct test_reply {
    int status;
    std::string body;
};

enum class server_mode {
    answer,             // the canned reply for the path, 404 for any other
    never_handshake,    // takes the connection and says nothing at all
    never_reply,        // completes TLS, reads the request, never replies
};

struct https_test_server {
    int port = 0;

    // Internals of the serving thread.
    std::map<std::string, test_reply> replies;
    int listen_fd = -1;
    void* ssl_ctx = nullptr;
    server_mode mode = server_mode::answer;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::mutex lock;
    std::vector<std::string> requests;   // each request's head, as sent
    std::vector<int> held;               // connections kept open until the stop
    int connections = 0;
};

// A self-signed certificate (also its own authority) for the subject alternative
// name san ("IP:127.0.0.1", "DNS:other.invalid"); files dir/name.crt and .key.
bool make_test_certificate(const std::string& dir, const std::string& name, const std::string& san);

// The reply to a path (any time, also while the server runs).
void test_server_reply(https_test_server& s, const std::string& path, int status, const std::string& body);
// Starts serving on a new port; the records of an earlier run are gone, its replies kept.
bool test_server_start(https_test_server& s, const std::string& cert, const std::string& key, server_mode mode);
void test_server_stop(https_test_server& s);
std::vector<std::string> test_server_requests(https_test_server& s);
int test_server_connections(https_test_server& s);

// A loopback port that nothing listens on.
int unused_port();
