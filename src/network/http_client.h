#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "mirelto/value.h"
#include "util/text.h"

namespace mirelto::network {

namespace status_code {
constexpr int TIME_OUT = -1;
constexpr int NO_ANSWER = 0;
constexpr int HTTP_OK = 200;
constexpr int UNAUTHORIZED = 401;
constexpr int INTERNAL_SERVER_ERROR = 500;
}  // namespace status_code

class HttpResponse {
public:
    /// By name as it was received. The values of a name that repeats are joined by line feeds.
    using Headers = std::map<std::string, std::string>;

    HttpResponse(int statusCode, std::string body, Headers headers)
        : statusCode_(statusCode), body_(std::move(body)), headers_(std::move(headers)) {}

    int getStatusCode() const { return statusCode_; }
    const std::string& getBody() const { return body_; }
    const Headers& getHeaders() const { return headers_; }

    /// Empty when there is none of exactly that name.
    std::string getHeader(const std::string& name) const {
        const auto found = headers_.find(name);
        return found == headers_.end() ? "" : found->second;
    }

private:
    int statusCode_;
    std::string body_;
    Headers headers_;
};

/// One blocking HTTP exchange. Connections are kept between exchanges; cookies and headers are
/// not. The server's certificate is checked against OpenSSL's default trust store, and a redirect
/// is followed only within the origin, since our headers hold credentials.
///
/// A failure of the transport is logged and comes back as a status.
class HttpClient {
public:
    static constexpr char LOG_TAG[] = "HttpClient";

    /// These throw `IllegalArgumentException` for an empty URL.
    void setUrl(const char* url);
    void setUrl(const std::string& url);

    /// The first value of a name stays, whatever its case.
    void addHeader(const std::string& name, const std::string& value) {
        headers_.emplace(name, value);
    }
    void addHeaders(const std::map<std::string, std::string>& headers) {
        headers_.insert(headers.begin(), headers.end());
    }
    void setContentType(const std::string& value) { addHeader("Content-Type", value); }
    /// For the whole exchange; 0 is none.
    void setTimeout(int milliseconds) { timeoutMillis_ = milliseconds; }

    HttpResponse post(std::string_view body) { return send(/*asPost=*/true, body); }
    HttpResponse post(const ByteArray& body) {
        return post(std::string_view(body.data(), body.size()));
    }
    HttpResponse get() { return send(/*asPost=*/false, {}); }

private:
    HttpResponse send(bool asPost, std::string_view body);

    std::string url_;
    std::map<std::string, std::string, util::LessIgnoringCase> headers_;
    int timeoutMillis_ = 10'000;
};

}  // namespace mirelto::network
