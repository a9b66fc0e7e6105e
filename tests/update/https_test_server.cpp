// The update check's test server: one connection at a time, which is all the
// check ever opens.
#include "https_test_server.h"
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// The key is written without a passphrase (-nodes), so the server can load it unasked. The
// arguments go to the shell unquoted and must hold no blanks. False when openssl is missing or
// fails.
bool make_test_certificate(const std::string& dir, const std::string& name, const std::string& san)
{
    std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                      " -subj /CN=copperkettle-test -addext subjectAltName=" + san +
                      " -keyout " + dir + "/" + name + ".key -out " + dir + "/" + name + ".crt >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

static std::string status_text(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// Reads a request head; false when the client gave up first.
static bool read_head(SSL* ssl, std::string& head)
{
    // The search covers all that has come so far, so an end of head split between two reads is
    // still found. A closed connection, an error and the receive time-out all end in n <= 0.
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return false;
        head.append(buf, size_t(n));
    }
    return true;
}

// Repeats until everything is sent, as one SSL_write may take only a part.
static void write_all(SSL* ssl, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        int n = SSL_write(ssl, data.data() + done, int(data.size() - done));
        if (n <= 0) return;   // the client stopped reading (a capped body)
        done += size_t(n);
    }
}

// Handles one accepted connection and owns fd: it is closed at the end, except in never_reply
// mode, where it passes to held and test_server_stop closes it.
static void serve(https_test_server& s, int fd)
{
    timeval tv = {5, 0};   // a client that stalls cannot hang the server
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(s.ssl_ctx));
    SSL_set_fd(ssl, fd);
    std::string head;
    // A failed handshake records no request, though serve_loop has counted the connection by then.
    // Tests tell the two apart by this.
    if (SSL_accept(ssl) == 1 && read_head(ssl, head)) {
        {
            // Recorded before the reply goes out, so a client that has its answer can rely on the
            // record being there.
            std::lock_guard<std::mutex> g(s.lock);
            s.requests.push_back(head);
        }
        if (s.mode == server_mode::never_reply) {
            std::lock_guard<std::mutex> g(s.lock);
            s.held.push_back(fd);
            // SSL_set_fd does not hand the socket over to ssl, so freeing ssl leaves the
            // connection open.
            SSL_free(ssl);   // the socket stays open, silent
            return;
        }
        // For "GET /a HTTP/1.1" the blanks are at 3 and 6, which gives the two characters "/a".
        size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
        test_reply reply = {404, "{\"message\":\"Not Found\"}"};
        {
            // The reply is copied under the lock and sent without it, so a slow client does not
            // block test_server_reply.
            std::lock_guard<std::mutex> g(s.lock);
            auto it = s.replies.find(path);
            if (it != s.replies.end()) reply = it->second;
        }
        write_all(ssl, "HTTP/1.1 " + std::to_string(reply.status) + " " + status_text(reply.status) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n\r\n" + reply.body);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
}

static void serve_loop(https_test_server& s)
{
    while (!s.stopping.load()) {
        // The wait is 20 ms at most, so an idle server soon sees stopping; a blocking accept would
        // hold up the join in test_server_stop.
        pollfd p = {s.listen_fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept(s.listen_fd, nullptr, nullptr);
        if (fd < 0) continue;
        {
            // The lock must be given up before serve(), which takes the same non-recursive mutex
            // itself.
            std::lock_guard<std::mutex> g(s.lock);
            s.connections++;
            if (s.mode == server_mode::never_handshake) {
                s.held.push_back(fd);
                continue;
            }
        }
        serve(s, fd);
    }
}

static int listen_loopback(int& port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // The zeroed address asks for port 0, so the system picks a free one; getsockname then tells
    // which.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

bool test_server_start(https_test_server& s, const std::string& cert, const std::string& key, server_mode mode)
{
    // Makes a restart possible on the same object: the old thread must be joined before a new one
    // is assigned.
    test_server_stop(s);
    // Holds for the whole process. Without it, writing to a closed connection would end the test
    // program instead of returning an error.
    signal(SIGPIPE, SIG_IGN);   // a client that hangs up mid-reply
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        return false;
    }
    s.listen_fd = listen_loopback(s.port);
    if (s.listen_fd < 0) {
        SSL_CTX_free(ctx);
        return false;
    }
    // These are set before the thread starts, because the thread reads them without the lock.
    s.ssl_ctx = ctx;
    s.mode = mode;
    s.stopping = false;
    s.thread = std::thread(serve_loop, std::ref(s));
    return true;
}

// The order matters: the flag ends the loop, the join makes sure nothing uses the sockets or the
// context, and only then are they released. Calling it on a server that is not running just resets
// the fields. The replies stay.
void test_server_stop(https_test_server& s)
{
    if (s.thread.joinable()) {
        s.stopping = true;
        s.thread.join();
        for (int fd : s.held) close(fd);
        close(s.listen_fd);
        SSL_CTX_free(static_cast<SSL_CTX*>(s.ssl_ctx));
    }
    s.held.clear();
    s.listen_fd = -1;
    s.ssl_ctx = nullptr;
    s.port = 0;
    s.requests.clear();
    s.connections = 0;
}

void test_server_reply(https_test_server& s, const std::string& path, int status, const std::string& body)
{
    std::lock_guard<std::mutex> g(s.lock);
    s.replies[path] = {status, body};
}

std::vector<std::string> test_server_requests(https_test_server& s)
{
    std::lock_guard<std::mutex> g(s.lock);
    return s.requests;
}

int test_server_connections(https_test_server& s)
{
    std::lock_guard<std::mutex> g(s.lock);
    return s.connections;
}

// Takes a port from the system and closes it again at once; 0 when none could be had.
int unused_port()
{
    int port = 0;
    int fd = listen_loopback(port);
    if (fd >= 0) close(fd);
    return port;
}
