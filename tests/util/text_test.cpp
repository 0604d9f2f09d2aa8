/*
 * Pins `util::hash` to a known digest and checks which byte sequences, spelled as hex digits or
 * quoted text, `Utf8String` accepts as valid or as ASCII.
 */
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "util/hash.h"
#include "util/utf8_string.h"

namespace mirelto {
namespace {

TEST(Hash, IsSha256InLowercase) {
    EXPECT_EQ(util::hash("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Utf8String, AcceptsOnlyWellFormedPrintableText) {
    const auto text = [](const char* digits) {
        return Utf8String(test::asText(test::hex(digits)));
    };
    for (const char* valid :
         {"", "'a ~' 09 0A 0D", "C3A9", "E0A080", "ED9FBF", "EFBFBF", "F0908080", "F48FBFBF"}) {
        EXPECT_TRUE(text(valid).isValid()) << valid;
    }
    // C0AF, E09F80 and F08F8080 are overlong, EDA080 encodes a surrogate, F4908080 exceeds
    // U+10FFFF, and F1808041 ends without a continuation byte.
    for (const char* invalid : {"C3", "C0AF", "E09F80", "EDA080", "E282", "F08F8080", "F4908080",
                                "F1808041", "80", "01", "7F", "00"}) {
        EXPECT_FALSE(text(invalid).isValid()) << invalid;
    }
    EXPECT_TRUE(text("'a' 09").isAsciiOnly());
    EXPECT_FALSE(text("C3A9").isAsciiOnly());
}

}  // namespace
}  // namespace mirelto
