/*
 * Checks that SQLite without encryption fails to open a storage with a password, and logs the
 * reason, while one without a password opens.
 */
#include <gmock/gmock.h>

#include "storage/storage_registry.h"
#include "support/sandbox.h"

namespace mirelto {
namespace {

TEST(PlainSqlite, APasswordIsRefusedRatherThanIgnored) {
    const test::Sandbox sandbox;
    StorageErrorCode code;
    EXPECT_FALSE(storage::getClientStorage("keyed", "secret", code));
    EXPECT_EQ(code.getMireltoErrorCode(), StorageErrorCode::OPEN_FAILURE);
    EXPECT_THAT(sandbox.log(), testing::HasSubstr("link SQLCipher ahead of SQLite"));
    // Nothing may have been written before the refusal.
    EXPECT_EQ(test::readFile(sandbox.directory() / "keyed.db"), "");
    EXPECT_TRUE(storage::getClientStorage("plain", "", code));
}

}  // namespace
}  // namespace mirelto
