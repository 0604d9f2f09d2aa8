/*
 * Runs the HTTP client against a local TLS server and checks both what the server receives and
 * what the caller gets back. `post` uses the bare client, while `send` goes through
 * `AuthenticatedHttp`, which adds the credentials, frames the request and turns the response into
 * a `SyncResult`. Tests set the server's answer first, then send, and read the recorded request
 * from `requests` or the text from `log()`. Connections outlive the client objects, so one call
 * can reuse what another opened.
 */
#include <optional>

#include <gmock/gmock.h>

#include "datatype/state_operations.h"
#include "network/authenticated_http.h"
#include "protocol/messages.h"
#include "support/allocations.h"
#include "support/bytes.h"
#include "support/local_service.h"

namespace mirelto::network {
namespace {

using namespace testing;
using namespace std::string_literals;
using test::Request;
using test::Response;

class Http : public Test, public test::LocalService {
protected:
    // The status is 0 when no response came, as after a failed TLS handshake.
    static HttpResponse post(const std::string& url) {
        HttpClient client;
        client.setUrl(url);
        return client.post("body");
    }

    static HttpRequestResult send(const std::string& workspace = "w",
                                  const std::string& token = "secret",
                                  int timeoutMillis = AuthenticatedHttp::TIMEOUT_MILLIS) {
        const auto user =
            authentication::narrow(Authentication::createOmrelOAuth(token, [](auto) {}));
        return AuthenticatedHttp(user, workspace, timeoutMillis)
            .sendRequest(ClientCreateRequest(UUID(), SyncType{2}, ""));
    }
};

TEST_F(Http, ARequestIsOneFramePostedToItsPath) {
    // Header names are compared without regard to case, so this lower-case one still gives way to
    // the client's own Authorization, while X-Extra is simply added.
    ExtendedConfig::setAdditionalHeaders({{"authorization", "loses"}, {"X-Extra", "wins"}});
    record();
    const auto result = send();
    ASSERT_EQ(result.getResult(), SyncResult::OK);
    EXPECT_EQ(result.getReply()->as<ClientCreateReply>()->getClientNum(), 1);

    const auto request = requests.take();
    EXPECT_EQ(request.method + " " + request.target,
              "POST /v1/workspaces/w/requests/clients/create");
    EXPECT_THAT(request.headers,
                IsSupersetOf({Pair("Content-Type", "application/mirelto"),
                              Pair("Authorization", "Bearer secret"), Pair("X-Extra", "wins")}));
    // An Expect header would ask the server for a go-ahead before the body is sent, which costs a
    // round trip.
    EXPECT_EQ(request.headers.count("Expect"), 0U);
}

TEST_F(Http, TheStatusDecidesTheResult) {
    // Status 200 alone is not success: an empty body, or a frame that yields no usable reply, is
    // still SYNC_FAILED. The first row's empty text matches any log, so that row checks the result
    // only.
    const std::tuple<Response, SyncResult, const char*> cases[] = {
        {{200, ""}, SyncResult::SYNC_FAILED, ""},
        {{200, test::asText(test::hex("0001 03E7 00000007 00000000"))},
         SyncResult::SYNC_FAILED,
         "response code : 200\r\nbody : N/A"},
        {{401}, SyncResult::UNAUTHORIZED, "failed due to authention error. status code : 401."},
        {{500},
         SyncResult::SYNC_FAILED,
         "Internal Server error occured in Authentication Server. status code : 500."},
        {{404, "gone"}, SyncResult::SYNC_FAILED, "Http request failed. status code : 404."},
        {{Response::LOST}, SyncResult::SYNC_FAILED, "Failed to send http request(size : 32)."},
    };
    for (const auto& [response, expected, logged] : cases) {
        answerWith(response);
        const auto result = send();
        EXPECT_EQ(result.getResult(), expected) << response.status;
        EXPECT_FALSE(result.getReply());
        EXPECT_THAT(log(), HasSubstr(logged));
    }
    // The server now holds its answers, so the request can only end by the 200 ms limit. `release`
    // then lets the held one finish.
    holdReplies();
    EXPECT_EQ(send("w", "secret", 200).getResult(), SyncResult::TIMEOUT);
    release();
}

TEST_F(Http, ARefusedBodyIsLoggedAsAShortPrefixWithItsLength) {
    const std::string body(1 << 20, 'x');  // Neither a frame nor JSON.
    const auto user = authentication::narrow(Authentication::createVarto("i", "k", "c", "t", {}));
    for (const int status : {200, 401, 404, 500}) {
        answerWith({status, body});
        // The log keeps growing over the loop, so the size is measured from here. A body of
        // 1048576 bytes may leave its first 256 and its length, never the whole.
        const auto before = log().size();
        EXPECT_EQ(AuthenticatedHttp(user, "w")
                      .sendRequest(ClientCreateRequest(UUID(), SyncType{2}, ""))
                      .getResult(),
                  status == 401 ? SyncResult::UNAUTHORIZED : SyncResult::SYNC_FAILED);
        const auto logged = log().substr(before);
        EXPECT_LT(logged.size(), 4096U) << status;
        EXPECT_THAT(logged, HasSubstr("body : " + body.substr(0, 256) + "... (1048576 bytes)"))
            << status;
    }
    EXPECT_THAT(log(), HasSubstr("has failed. " + body.substr(0, 256) + "... (1048576 bytes)"));
}

TEST_F(Http, AReplyIsHeldOnceAsReceivedAndOnceAsDecoded) {
    constexpr std::size_t SIZE = 8 << 20;
    OperationQueue operations;
    operations.put(std::make_shared<OperationCreate>(ByteArray(SIZE, 'x'), ByteArray()));
    BundleList bundles;
    bundles.emplace_back(UUID(), "k", 1, 0, std::move(operations), CheckPoint(1, 0), TypeInfo(),
                         OperationQueuePack::CREATE);
    answerWith({200, test::asText(ClientPushPullReply(1, 1, std::move(bundles)).pack())});

    std::size_t allocated = 0;
    std::optional<HttpRequestResult> result;
    {
        const test::AllocatedBytes recording(allocated);
        // The server's answer was packed before the recording started, so building it is not
        // counted.
        result = send();
    }
    ASSERT_EQ(result->getResult(), SyncResult::OK);
    auto& reply = *result->getReply()->as<ClientPushPullReply>();
    EXPECT_EQ(reply.getOperationQueuePacks().front().getOperationQueue().getContentSize(), SIZE);
    // The bound is 2.5 times 8 MiB, which is 20 MiB. The body as received and the decoded content
    // take 16 MiB and leave 4 for the rest; a third full copy would make 24 and fail.
    EXPECT_LT(allocated, SIZE * 5 / 2);
}

TEST_F(Http, AConnectionIsKeptButNotTheCookiesOrHeadersOfItsLastExchange) {
    answerWith({200, "", {{"Set-Cookie", "id=1"}}});
    // The empty body is no valid reply, but the exchange itself completes, so its connection can
    // be kept for the next one.
    EXPECT_EQ(send().getResult(), SyncResult::SYNC_FAILED);
    post(server.getHttpAddress());
    // Declarators are initialised from left to right, so `first` is the request made by `send`.
    // The second must bring neither that request's token nor the cookie set in the answer to it.
    const auto first = requests.take(), second = requests.take();
    EXPECT_EQ(second.connection, first.connection);
    EXPECT_EQ(second.header("Cookie") + second.header("Authorization"), "");
}

TEST_F(Http, ARedirectIsFollowedOnlyWithinTheOrigin) {
    standin::Server elsewhere(certificate);
    elsewhere.setInterceptor([](const Request&) { return Response{200, "leaked"}; });
    const auto port = server.getHttpAddress().substr(server.getHttpAddress().rfind(':'));
    // A 307 repeats the method and the body, whereas a 302 turns the POST into a GET without one.
    // "/" leads back to itself, so following has to stop at some point and return the last 307.
    // The last three rows change the port, the host name and the scheme in turn; each is another
    // origin, so the caller gets the redirect itself with its empty body.
    const std::tuple<int, std::string, int, const char*> cases[] = {
        {307, "/moved", 200, "POST body"},
        {302, "/moved", 200, "GET "},
        {307, "/", 307, ""},
        {307, elsewhere.getHttpAddress(), 307, ""},
        {307, "https://localhost" + port + "/moved", 307, ""},
        {307, "http://127.0.0.1" + port + "/moved", 307, ""},
    };
    for (const auto& [status, location, finalStatus, body] : cases) {
        server.setInterceptor([moved = Response{status, "", {{"Location", location}}}](
                                  const Request& request) {
            return request.target == "/moved" ? Response{200, request.method + " " + request.body}
                                              : moved;
        });
        const auto response = post(server.getHttpAddress());
        EXPECT_EQ(response.getStatusCode(), finalStatus) << location;
        EXPECT_EQ(response.getBody(), body) << location;
    }
}

TEST_F(Http, TextThatWouldChangeTheRequestIsNeverSent) {
    record();
    // A gateway may decode what is percent-encoded before it routes.
    for (const auto& workspace : {"a/b"s, "a\\b"s, "a?b"s, "a#b"s, "a b"s, "a\x7F"s, "a\0"s, "."s,
                                  ".."s, "%2e%2e"s, "%2E."s, "%2F..%2Fadmin"s, "a%2fb"s, "a%5Cb"s,
                                  "a%3Fb"s, "a%23b"s, "a%20b"s, "a%00"s, "a%7f"s}) {
        EXPECT_EQ(send(workspace).getResult(), SyncResult::SYNC_FAILED) << workspace;
    }
    for (const auto& token : {"secret\r\nX-Forged: 1"s, "secret\n"s, "secret\0"s}) {
        EXPECT_EQ(send("w", token).getResult(), SyncResult::SYNC_FAILED);
    }
    EXPECT_TRUE(requests.empty());
    // The reason for the refusal is logged, but the token itself must not be.
    EXPECT_THAT(log(), AllOf(HasSubstr("line break"), HasSubstr("workspace key would"),
                             Not(HasSubstr("secret"))));
    EXPECT_THROW(HttpClient().setUrl(""), IllegalArgumentException);

    // A percent sign alone is no ground for refusal. Escapes of harmless characters and incomplete
    // ones are sent just as written.
    for (const auto& workspace : {"a%41"s, "caf%C3%A9"s, "100%"s, "%2"s, "%zz"s}) {
        EXPECT_EQ(send(workspace).getResult(), SyncResult::OK) << workspace;
        EXPECT_EQ(requests.take().target,
                  "/v1/workspaces/" + workspace + "/requests/clients/create");
    }
}

TEST_F(Http, AnUntrustedCertificateAndOneForAnotherHostAreRefused) {
    const auto misnamed = standin::Certificate::generate("DNS:elsewhere.invalid");
    trust(misnamed);
    // Trust now lies with the other certificate, so the server's own is refused as self-signed.
    EXPECT_EQ(post(server.getHttpAddress()).getStatusCode(), 0);
    // This certificate is trusted but names another host, so the name check alone has to refuse
    // it. The temporary server lives until the end of the statement and is still there for the
    // request.
    EXPECT_EQ(post(standin::Server(misnamed).getHttpAddress()).getStatusCode(), 0);
    EXPECT_THAT(log(), AllOf(HasSubstr("self-signed"), HasSubstr("subject name")));
}

}  // namespace
}  // namespace mirelto::network
