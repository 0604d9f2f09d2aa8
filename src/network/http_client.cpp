#include "network/http_client.h"

#include <chrono>
#include <memory>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "logging/logger.h"
#include "network/injection.h"
#include "util/atomic.h"
#include "util/clock.h"
#include "util/immortal.h"

namespace mirelto::network {
namespace {

using Log = Logger<HttpClient>;

constexpr int MAX_REDIRECTS = 50;
constexpr std::size_t MAX_IDLE_HANDLES = 4;
constexpr curl_off_t MAX_RESERVED_BODY = curl_off_t{1} << 30;

template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};

using Handle = std::unique_ptr<CURL, Deleter<curl_easy_cleanup>>;

/// A handle keeps its connection open, which saves the next exchange a TLS handshake.
class HandlePool {
public:
    HandlePool() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    Handle take() {
        auto handle = idle_.with([](std::vector<Handle>& idle) {
            if (idle.empty()) return Handle();
            auto last = std::move(idle.back());
            idle.pop_back();
            return last;
        });
        if (!handle) handle.reset(curl_easy_init());
        if (!handle) throw std::bad_alloc();
        return handle;
    }

    void giveBack(Handle handle) {
        // A reset keeps the cookies, and leaks the list of cookie files.
        curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
        curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(handle.get());
        idle_.with([&](std::vector<Handle>& idle) {
            if (idle.size() < MAX_IDLE_HANDLES) idle.push_back(std::move(handle));
        });
    }

private:
    util::Atomic<std::vector<Handle>> idle_;
};

/// Scheme, host and port; empty for a URL that does not parse.
std::string originOf(const char* url) {
    const std::unique_ptr<CURLU, Deleter<curl_url_cleanup>> parsed(curl_url());
    if (curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return "";
    std::string origin;
    for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT);
        const std::unique_ptr<char, Deleter<curl_free>> owned(text);
        origin.append(text ? text : "").append(" ");
    }
    return origin;
}

bool isSameOrigin(const char* url, const char* other) {
    const auto origin = originOf(url);
    return !origin.empty() && util::equalsIgnoringCase(origin, originOf(other));
}

CURLcode trustDefaultPaths(CURL*, void* context, void*) {
    const bool loaded = SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(context)) == 1;
    return loaded ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

/// One request with its redirects, on a handle from the pool.
class Transfer {
public:
    Transfer() {
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_TCP_KEEPALIVE, 1L);
        set(CURLOPT_COOKIEFILE, "");
        set(CURLOPT_USERAGENT,
            fmt::format("curl/{}", curl_version_info(CURLVERSION_NOW)->version).c_str());
        // With a store of its own, libcurl would ignore SSL_CERT_FILE and SSL_CERT_DIR.
        set(CURLOPT_CAINFO, nullptr);
        set(CURLOPT_CAPATH, nullptr);
        set(CURLOPT_CA_CACHE_TIMEOUT, 0L);  // A cached store would outlive a change of those.
        set(CURLOPT_SSL_CTX_FUNCTION, trustDefaultPaths);
        set(CURLOPT_ERRORBUFFER, message_);
        set(CURLOPT_WRITEFUNCTION, receive<&Transfer::onBody>);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, receive<&Transfer::onHeader>);
        set(CURLOPT_HEADERDATA, this);
    }
    Transfer(const Transfer&) = delete;
    ~Transfer() { util::immortal<HandlePool>().giveBack(std::move(handle_)); }

    /// With an empty value the header is not sent, even one that libcurl would add.
    void addHeader(const std::string& name, const std::string& value) {
        auto* longer = curl_slist_append(requestHeaders_.get(), (name + ": " + value).c_str());
        if (!longer) throw std::bad_alloc();
        if (!requestHeaders_) requestHeaders_.reset(longer);
        set(CURLOPT_HTTPHEADER, longer);
    }

    void setPostBody(std::string_view body) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        set(CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    }

    CURLcode perform(const std::string& url, int timeoutMillis) {
        const util::Stopwatch stopwatch;
        set(CURLOPT_URL, url.c_str());
        for (int redirects = 0; redirects <= MAX_REDIRECTS; ++redirects) {
            if (timeoutMillis != 0) {
                set(CURLOPT_TIMEOUT_MS,
                    std::max<long>(1, timeoutMillis - stopwatch.elapsedMillis()));
            }
            const auto code = curl_easy_perform(handle_.get());
            const auto* target = info<const char*>(CURLINFO_REDIRECT_URL);
            if (code != CURLE_OK || !target || !isSameOrigin(url.c_str(), target)) return code;
            set(CURLOPT_URL, target);
            if (status() <= 303) set(CURLOPT_HTTPGET, 1L);  // Only 307 and 308 repeat the POST.
        }
        return CURLE_TOO_MANY_REDIRECTS;
    }

    int status() const { return static_cast<int>(info<long>(CURLINFO_RESPONSE_CODE)); }
    const char* message(CURLcode code) const {
        return *message_ ? message_ : curl_easy_strerror(code);
    }
    HttpResponse takeResponse(int status) {
        return {status, std::move(body_), std::move(headers_)};
    }

private:
    template <typename T>
    void set(CURLoption option, T value) {
        curl_easy_setopt(handle_.get(), option, value);
    }

    template <typename T>
    T info(CURLINFO which) const {
        T value{};
        curl_easy_getinfo(handle_.get(), which, &value);
        return value;
    }

    /// An exception must not cross libcurl; taking too few bytes ends the transfer instead.
    template <void (Transfer::*Handler)(std::string_view)>
    static std::size_t receive(char* data, std::size_t, std::size_t size, void* transfer) {
        try {
            (static_cast<Transfer*>(transfer)->*Handler)({data, size});
            return size;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }

    void onBody(std::string_view bytes) {
        if (body_.empty()) reserveClaimedLength();
        body_ += bytes;
    }

    /// A buffer that grows as the body comes would copy it over and over, and hold up to three
    /// times its size at once. A false claim costs only address space, since pages that are
    /// never written are never backed.
    void reserveClaimedLength() {
        const auto claimed = info<curl_off_t>(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T);
        if (claimed > 0 && claimed <= MAX_RESERVED_BODY) body_.reserve(claimed);
    }

    void onHeader(std::string_view line) {
        if (line.substr(0, 5) == "HTTP/") {  // The answer starts over, as after a redirect.
            headers_.clear();
            body_.clear();
            return;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        auto value = line.substr(colon + 1);
        value = value.substr(0, value.find_last_not_of(" \t\r\n") + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        const auto [header, isFirst] = headers_.emplace(line.substr(0, colon), value);
        if (!isFirst) header->second.append("\n").append(value);
    }

    Handle handle_ = util::immortal<HandlePool>().take();
    std::unique_ptr<curl_slist, Deleter<curl_slist_free_all>> requestHeaders_;
    char message_[CURL_ERROR_SIZE] = "";
    std::string body_;
    HttpResponse::Headers headers_;
};

}  // namespace

void HttpClient::setUrl(const char* url) {
    if (!url || !*url) throw IllegalArgumentException("Url cannot be null or empty");
    url_ = url;
}

void HttpClient::setUrl(const std::string& url) {
    if (url.empty()) throw IllegalArgumentException("Url cannot be empty");
    url_ = url;
}

HttpResponse HttpClient::send(bool asPost, std::string_view body) {
    addHeader("Expect", "");  // Or a large body would wait for the server's go-ahead.
    addHeaders(ExtendedConfig::getAdditionalHeaders());
    if (!areSafeHeaders(headers_)) {
        Log::error("Refused to send http request. A header holds a line break or a zero byte");
        return {status_code::NO_ANSWER, "", {}};
    }

    const auto started = std::chrono::steady_clock::now();
    Transfer transfer;
    for (const auto& [name, value] : headers_) transfer.addHeader(name, value);
    if (asPost) transfer.setPostBody(body);
    const auto code = transfer.perform(url_, timeoutMillis_);
    if (code != CURLE_OK) {
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - started;
        Log::error("Failed to send http request(size : {}). {} ms, status code : {}, msg : {}",
                   body.size(), elapsed.count(), transfer.status(), transfer.message(code));
    }
    const bool timedOut = timeoutMillis_ != 0 && code == CURLE_OPERATION_TIMEDOUT;
    return transfer.takeResponse(timedOut ? status_code::TIME_OUT : transfer.status());
}

}  // namespace mirelto::network
