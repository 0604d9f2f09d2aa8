/*
 * Sends requests with each kind of credential to a local service and checks the headers that go
 * out, the result a refusal is reported as, the cookies kept afterwards and what reaches the log.
 * A test sets the service's answer, sends through `send`, and then looks at the inboxes, the log
 * or the credential itself. The last test needs no service and checks names alone.
 */
#include <gmock/gmock.h>

#include "authentication/kinds.h"
#include "network/authenticated_http.h"
#include "protocol/messages.h"
#include "support/local_service.h"

namespace mirelto {
namespace {

using namespace testing;
using Result = AuthenticationResult;

class Credentials : public Test, public test::LocalService {
protected:
    // Makes a new `AuthenticatedHttp` each time, so what carries over from one call to the next,
    // such as refreshed cookies, is held by `user`.
    SyncResult send(const std::shared_ptr<Authentication>& user) {
        const ClientCreateRequest request(UUID(), SyncType{2}, "");
        return network::AuthenticatedHttp(authentication::narrow(user), "w")
            .sendRequest(request)
            .getResult();
    }

    test::Inbox<Result> refusals;
};

TEST_F(Credentials, EachKindSendsItsHeadersReadsARefusalAndLogsNoSecret) {
    const auto varto =
        Authentication::createVarto("secret1", "secret2", "secret3", "secret4", refusals);
    const authentication::Headers vartoHeaders = {{"X-VARTO-service-id", "secret1"},
                                                  {"X-VARTO-service-key", "secret2"},
                                                  {"X-VARTO-consumer-key", "secret3"},
                                                  {"X-VARTO-access-token", "secret4"}};
    // An empty `reported` means that no refusal may reach the inbox, as for the anonymous kinds.
    // Empty `headers` check nothing; the later Varto cases differ in the body alone, from which
    // the result is read.
    const struct {
        std::shared_ptr<Authentication> user;
        const char* serviceId;
        authentication::Headers headers;
        const char* body;
        std::optional<Result> reported;
    } cases[] = {
        {Authentication::createAnonymousVarto(),
         "mirelto-varto",
         {{"X-VARTO-access-token", ""}},
         "",
         {}},
        {Authentication::createAnonymousOmrelCookie(), "mirelto-omrel", {{"Cookie", ""}}, "", {}},
        {Authentication::createAnonymousOmrelOAuth(),
         "mirelto-omrel-oauth",
         {{"Authorization", ""}},
         "",
         {}},
        {varto, "mirelto-varto", vartoHeaders, R"({"errorMessage":{"rtn_cd":920}})",
         Result::INVALID_ACCESS_TOKEN},
        {varto,
         "mirelto-varto",
         {},
         R"({"errorMessage":{"rtn_cd":901}})",
         Result::INVALID_SERVICE_ID_OR_KEY},
        {varto, "mirelto-varto", {}, R"({"errorMessage":{"rtn_cd":900}})", Result::UNKNOWN_ERROR},
        {varto, "mirelto-varto", {}, "<html>", Result::UNKNOWN_ERROR},
        {Authentication::createOmrelCookie("secret5", "secret6", refusals),
         "mirelto-omrel",
         {{"Cookie", "QPX_AUT=secret5; QPX_SES=secret6"}},
         "",
         Result::INVALID_ACCESS_TOKEN},
        {Authentication::createOmrelOAuth("secret7", refusals),
         "mirelto-omrel-oauth",
         {{"Authorization", "Bearer secret7"}},
         "",
         Result::INVALID_ACCESS_TOKEN},
    };
    // At this level the headers are logged, which the check of the log at the end depends on.
    Config::setLogLevel(Config::TRACE);
    for (const auto& [user, serviceId, headers, body, reported] : cases) {
        answerWith({401, body});
        EXPECT_EQ(send(user), SyncResult::UNAUTHORIZED);
        // Asks `empty` first, since `take` waits for an entry. The refusal must therefore have
        // been reported by the time `send` returns.
        EXPECT_EQ(refusals.empty() ? std::nullopt : std::optional(refusals.take()), reported);
        // Taken in every round, or the next case would be compared with this one's request.
        const auto request = requests.take();
        for (const auto& [name, value] : headers) EXPECT_EQ(request.header(name), value);
        EXPECT_STREQ(authentication::narrow(user)->getApiGwServiceId(), serviceId);
    }
    // The empty token of the anonymous case shows that headers were logged at all. Each secret
    // above contains the word "secret", so one search covers them.
    EXPECT_THAT(log(), AllOf(HasSubstr("\tX-VARTO-access-token : \r\n"), Not(HasSubstr("secret"))));
}

TEST_F(Credentials, CookiesAreRefreshedFromEverySetCookieLine) {
    const auto user = Authentication::createOmrelCookie("a0", "s0", refusals);
    // The steps build on each other, as `user` stays the same. The first replaces one cookie and
    // keeps a0; the second takes both from two lines with a lower-case name. The last three must
    // leave a2 and s2 alone: one cookie has no closing semicolon, which also voids the whole one
    // beside it, then the status is 403, then the body is empty.
    const std::pair<test::Response, const char*> steps[] = {
        {{200, "x", {{"Set-Cookie", "QPX_SES=s1; Path=/"}}}, "QPX_AUT=a0; QPX_SES=s1"},
        {{200, "x", {{"set-cookie", "QPX_AUT=a2;"}, {"set-cookie", "QPX_SES=s2;"}}},
         "QPX_AUT=a2; QPX_SES=s2"},
        {{200, "x", {{"Set-Cookie", "QPX_AUT=unended"}, {"Set-Cookie", "QPX_SES=s;"}}},
         "QPX_AUT=a2; QPX_SES=s2"},
        {{403, "x", {{"Set-Cookie", "QPX_AUT=a4;"}}}, "QPX_AUT=a2; QPX_SES=s2"},
        {{200, "", {{"Set-Cookie", "QPX_AUT=a5;"}}}, "QPX_AUT=a2; QPX_SES=s2"},
    };
    for (const auto& [response, cookie] : steps) {
        answerWith(response);
        send(user);
        EXPECT_EQ(authentication::narrow(user)->getHeaders().at("Cookie"), cookie);
    }
}

TEST_F(Credentials, WhatIsMissingIsAWarningAndNoFailure) {
    answerWith({401, R"({"errorMessage":{"rtn_cd":901}})"});
    EXPECT_EQ(send(Authentication::createVarto("", "", "", "", nullptr)), SyncResult::UNAUTHORIZED);
    EXPECT_THAT(
        log(),
        ContainsRegex(
            "ServiceId is empty.*ServiceKey is empty.*ConsumerKey is empty.*AccessToken is empty"
            ".*Dummy AuthenticationFailureCallback is called. Result is "
            "INVALID_SERVICE_ID_OR_KEY"));
}

TEST(Authentication, KindsAndResultsGoByTheirNames) {
    // An anonymous credential has the same type name as its ordinary counterpart, so `isAnonymous`
    // is what tells them apart.
    const std::tuple<std::shared_ptr<Authentication>, const char*, bool> kinds[] = {
        {Authentication::createVarto("i", "k", "c", "t", nullptr), "VARTO", false},
        {Authentication::createOmrelCookie("a", "s", nullptr), "OMREL_COOKIE", false},
        {Authentication::createOmrelOAuth("t", nullptr), "OMREL_OAUTH", false},
        {Authentication::createAnonymousVarto(), "VARTO", true},
        {Authentication::createAnonymousOmrelCookie(), "OMREL_COOKIE", true},
        {Authentication::createAnonymousOmrelOAuth(), "OMREL_OAUTH", true},
    };
    for (const auto& [user, type, isAnonymous] : kinds) {
        EXPECT_STREQ(authentication::narrow(user)->getType(), type);
        EXPECT_EQ(authentication::narrow(user)->isAnonymous(), isAnonymous) << type;
    }
    // Ties the names to the numeric values 0 to 2; 7 is none of the results and must get the
    // fallback text.
    for (const auto& [result, name] : {std::pair(0, "INVALID_ACCESS_TOKEN"),
                                       {1, "INVALID_SERVICE_ID_OR_KEY"},
                                       {2, "UNKNOWN_ERROR"},
                                       {7, "Unknown authentication error"}}) {
        EXPECT_STREQ(getAuthenticationResultAsString(Result(result)), name);
    }
}

}  // namespace
}  // namespace mirelto
