/*
 * Checks how a locale name becomes a language and a country, and that the JSON description keeps
 * the values of its first use.
 */
#include "client/system_info.h"

#include <gtest/gtest.h>

namespace mirelto::system_info {
namespace {

TEST(SystemInfo, ALocaleNameGivesALanguageAndACountry) {
    // Language and country are joined by a space, so "en " has no country. A bare "de" gains DE,
    // but "eo" gains nothing.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "en US"},       {"POSIX", "en US"}, {"C.UTF-8", "en "}, {"ko_KR.UTF-8", "ko KR"},
        {"de_DE@euro", "de DE"},  {"de", "de DE"},    {"en_UK", "en GB"}, {"he_IL.UTF-8", "iw IL"},
        {"fran\347ais", "fr FR"}, {"eo", "eo "}};
    for (const auto& [name, expected] : cases) {
        const auto info = parseLocale(name);
        EXPECT_EQ(info.language + " " + info.country, expected);
    }
}

TEST(SystemInfoDeathTest, TheDescriptionIsBuiltOnceFromTheEnvironment) {
    // This style runs the test in a fresh process, where no earlier call has built the
    // description.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto describe = [] {
        setenv("LC_ALL", "C", 1);
        getSystemInfoAsJsonString();
        // By the table above this locale would give an empty country, so "US" proves that the
        // first result was kept.
        setenv("LC_ALL", "C.UTF-8", 1);
        std::fputs(getSystemInfoAsJsonString().c_str(), stderr);
    };
    EXPECT_EXIT(
        (describe(), std::exit(0)), testing::ExitedWithCode(0),
        testing::Eq(std::string(
            R"({"java_version":"","mirelto_library":"cpp","mirelto_library_version":"1.1.0_9",)"
            R"("mirelto_protocol_version":"1.1.0_9","os_arch":"","os_name":"","os_version":"",)"
            R"("user_country":"US","user_language":"en"})")));
}

}  // namespace
}  // namespace mirelto::system_info
