// host/update_http.cpp — the update check's one kind of request: an HTTPS GET
// with certificate and host verification, short time-outs and a capped body.
#include "host/update_check.h"
#include <curl/curl.h>
#include <cstdio>
#include <cstring>

namespace {

struct body_sink {
    char* buffer;
    size_t capacity;
    size_t used;
    bool overflow;
};

size_t body_write(char* data, size_t size, size_t count, void* user)
{
    body_sink& sink = *static_cast<body_sink*>(user);
    size_t n = size * count;
    if (n > sink.capacity - 1 - sink.used) {
        // A cut-off reply is no reply: its JSON could end anywhere.
        sink.overflow = true;
        return 0;
    }
    memcpy(sink.buffer + sink.used, data, n);
    sink.used += n;
    sink.buffer[sink.used] = 0;
    return n;
}

} // namespace

bool http_get(const char* path, char* buffer, size_t capacity)
{
    if (capacity == 0) return false;
    buffer[0] = 0;
    CURL* curl = curl_easy_init();
    if (!curl) {
        snprintf(update_check.error, sizeof update_check.error, "the HTTP library did not start");
        return false;
    }
    char url[512];
    snprintf(url, sizeof url, "https://%s:%d%s", update_check.host, int(update_check.port), path);
    body_sink sink = {buffer, capacity, 0, false};
    // The service wants an agent it can name; the extra header is the one it
    // sees (a header of the same name replaces the agent string).
    curl_slist* headers = curl_slist_append(nullptr, "User-Agent: CopperKettle");
    char curl_error[CURL_ERROR_SIZE] = "";

    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "CopperKettle/1.1");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (update_check.ca_file[0]) curl_easy_setopt(curl, CURLOPT_CAINFO, update_check.ca_file);
    // An unanswered request must not keep the thread alive for long; and a
    // library time-out must not use signals, which belong to the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(update_check.connect_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(update_check.transfer_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, body_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curl_error);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    if (sink.overflow) {
        snprintf(update_check.error, sizeof update_check.error, "%s: reply longer than %zu bytes", path, capacity - 1);
        return false;
    }
    if (rc != CURLE_OK) {
        snprintf(update_check.error, sizeof update_check.error, "%s: %s", path,
                 curl_error[0] ? curl_error : curl_easy_strerror(rc));
        return false;
    }
    if (status != 200) {
        snprintf(update_check.error, sizeof update_check.error, "%s: HTTP status %ld", path, status);
        return false;
    }
    return true;
}
