/*
 * Obtains clients and datatypes through the manager's static functions and checks both the error
 * codes and the database file behind each client. Most tests follow one path: obtain a client,
 * write through it, close it so that its file can be read or altered from outside, then obtain the
 * same name again and compare. The outcome of a call lands in one of two codes that the fixture
 * holds, so a check has to read it before the next call overwrites it.
 */
#include <fstream>
#include <optional>

#include <gmock/gmock.h>

#include "support/clients.h"

namespace mirelto {
namespace {

using namespace test;

class Manager : public testing::Test, public Clients {
protected:
    MireltoManager::ErrorCode code = MireltoManager::OK;
    Datatype::ErrorCode result = Datatype::OK;
};

// Each row mends the argument that decided the row before and leaves the later ones bad, so the
// expected code shows the order of the checks. The last row passes the checks for empty values and
// fails only at the file.
TEST_F(Manager, TheFirstBadArgumentDecidesUnlessTheNameIsRegistered) {
    const std::tuple<std::shared_ptr<Authentication>, const char*, const char*, const char*>
        cases[] = {
            {nullptr, "", "", "NULL_AUTHENTICATION"},
            {user("u"), "", "", "EMPTY_WORKSPACE"},
            {user("u"), "w", "", "EMPTY_CLIENT_NAME"},
            {user("u"), "../w", "ann", "DATABASE_ERROR"},
        };
    for (const auto& [authentication, workspace, name, expected] : cases) {
        EXPECT_FALSE(MireltoManager::getMirelto(authentication, workspace, name, code));
        EXPECT_STREQ(toString(code), expected);
    }
    const auto ann = obtain("ann");
    // A registered name is enough here: the null authentication, the empty workspace and the
    // password that was never set are not held against the call.
    EXPECT_EQ(MireltoManager::getClient(nullptr, "", "ann", "whatever", code), ann);
    EXPECT_EQ(code, MireltoManager::OK);
    EXPECT_FALSE(MireltoManager::getMirelto(nullptr, "w", "ann", code));
}

TEST_F(Manager, AClosedClientsFileIsClosedAndWantsItsPasswordAgain) {
    password = "secret";
    const auto ann = open("ann");
    // This handle and `ann` both outlive the close, so the file has to be closed although
    // references to the client and to one of its datatypes remain.
    const auto detached = sharedCounter(ann);
    ASSERT_TRUE(detached->detach() && ann->syncAndWait() == SyncResult::OK);
    ann->close();
    EXPECT_FALSE(MireltoManager::getClient(user("ann"), "w", "ann", "wrong", code));
    EXPECT_EQ(code, MireltoManager::WRONG_PASSWORD);
    // Neither the closed client nor the refused attempt may stay registered under the name.
    EXPECT_FALSE(MireltoManager::getClient("ann"));
}

TEST_F(Manager, OnlyAFileThatDoesNotReadWithThePasswordGivenMeansAWrongOne) {
    password = "secret";
    obtain("ann")->close();
    std::ofstream(fileOf("bob")) << std::string(4096, 'x');
    const struct {
        const char* name;
        const char* password;
        bool readOnly;
        const char* expected;
    } cases[] = {
        {"ann", "secret", true, "DATABASE_ERROR"},
        {"bob", "", false, "DATABASE_ERROR"},
        {"ann", "guessed", false, "WRONG_PASSWORD"},
    };
    // The rows differ in one point each: the right password where the directory cannot be written,
    // a file of 4096 'x' bytes with no password given, and a real file with another password. Only
    // the last may be blamed on the password.
    for (const auto& [name, given, readOnly, expected] : cases) {
        // Lives for one round, so the directory is read-only for the first row alone.
        const auto directoryAsFound = readOnly ? std::make_unique<ReadOnlyDirectory>() : nullptr;
        EXPECT_FALSE(MireltoManager::getClient(user(name), "w", name, given, code));
        EXPECT_STREQ(toString(code), expected) << name << " with '" << given << "'";
    }
}

TEST_F(Manager, AWorkspaceFileListsAndDeletesItsClients) {
    Config::setDatabasePassword("secret");
    for (const char* name : {"ann", "bob"}) {
        // No reference is kept, so the registry alone holds both clients, and their rows share the
        // file w.db.
        counter(MireltoManager::getMirelto(user(name), "w", name, code))->create(Permission::NONE);
    }
    // A client that is still registered cannot have its local data deleted.
    EXPECT_FALSE(MireltoManager::deleteLocalMirelto("w", "ann"));
    // One outside reference, to bob, makes the whole drop fail, and ann must still be registered
    // afterwards. Releasing it lets the same call succeed.
    auto held = MireltoManager::getClient("bob");
    EXPECT_FALSE(MireltoManager::dropAllClients());
    EXPECT_TRUE(MireltoManager::getClient("ann"));
    held = nullptr;
    EXPECT_TRUE(MireltoManager::dropAllClients());

    EXPECT_TRUE(MireltoManager::deleteLocalMirelto("w", "ann"));
    EXPECT_FALSE(MireltoManager::deleteLocalMirelto("w", "ann"));
    EXPECT_THAT(MireltoManager::getLocalMireltosInWorkspace("w"), testing::ElementsAre("bob"));
    // Each client stored one datatype and one create operation. The single row left in each table
    // is bob's, so deleting ann cleared both tables.
    EXPECT_EQ(runSql(directory() / "w.db",
                     "SELECT count(*) FROM datatype; SELECT count(*) FROM operation", "secret"),
              "1\n1\n");
}

TEST_F(Manager, AFileThatCannotBeLoadedWholeIsRefusedAndLeftAlone) {
    const char* damages[] = {"UPDATE datatype SET snapshot = x'C0' WHERE id = 2",
                             "UPDATE operation SET snapshot = x'0B' WHERE local_lamport = 2",
                             "UPDATE datatype SET type = 2, snapshot = x'CA00000000' WHERE id = 2"};
    for (const std::string damage : damages) {
        // The damaging statement doubles as the client's name, which gives each damage a file of
        // its own.
        const auto client = obtain(damage);
        counter(client, "leftover");
        counter(client)->create(Permission::NONE);
        counter(client)->increase(1);
        client->close();
        // Besides the damage, the first row gets the state that
        // ADatatypeStoredAsMemoryOnlyIsDeletedAtLoad sees removed at load. Equal bytes below
        // therefore show that a refused load does not keep that deletion either.
        sql(damage, "UPDATE datatype SET state = 21 WHERE id = 1;" + damage);
        const auto before = readFile(fileOf(damage));
        EXPECT_FALSE(MireltoManager::getClient(user("u"), "w", damage, "", code));
        EXPECT_EQ(code, MireltoManager::DATABASE_ERROR) << damage;
        EXPECT_TRUE(readFile(fileOf(damage)) == before) << damage;
    }
}

TEST_F(Manager, ADatatypeStoredAsMemoryOnlyIsDeletedAtLoad) {
    counter(obtain("ann"));
    obtain("ann")->close();
    sql("ann", "UPDATE datatype SET state = 21");
    EXPECT_THAT(obtain("ann")->toString(), testing::HasSubstr("Datatypes(0)"));
    // The row has to go from the file as well, not merely be left out of the loaded client.
    EXPECT_EQ(sql("ann", "SELECT count(*) FROM datatype"), "0\n");
}

TEST_F(Manager, ObtainingADatatypeSaysWhatIsWrong) {
    const auto ann = obtain("ann");
    // Gives 0 for a datatype and otherwise the code of that same call, since the argument is
    // evaluated before the body reads `result`.
    const auto codeOf = [&](const auto& obtained) {
        return obtained ? 0 : static_cast<int>(result);
    };
    EXPECT_EQ(codeOf(IntCounter::getInstance(nullptr, "k", result)), 10002);
    EXPECT_EQ(codeOf(IntCounter::getInstance(ann, "", result)), 10002);
    EXPECT_EQ(codeOf(IntCounter::getInstance(ann, std::string(256, 'k'), result)), 10000);
    EXPECT_EQ(codeOf(IntCounter::getInstance(ann, std::string(255, 'k'), result)), 0);
    // The key was taken by an IntCounter on the line above, so another type conflicts with it. The
    // size of an array and the value type of a map count as part of the type in the same way
    // below.
    EXPECT_EQ(codeOf(RealCounter::getInstance(ann, std::string(255, 'k'), result)), 10001);
    EXPECT_EQ(codeOf(Array<int>::getInstance(ann, "a", 0, result)), 10002);
    EXPECT_EQ(codeOf(Array<int>::getInstance(ann, "a", 1025, result)), 10002);
    EXPECT_EQ(codeOf(Array<int>::getInstance(ann, "a", 1024, result)), 0);
    EXPECT_EQ(codeOf(Array<int>::getInstance(ann, "a", 1, result)), 10001);
    EXPECT_EQ(codeOf(Map<int, int>::getInstance(ann, "m", result)), 0);
    EXPECT_EQ(codeOf(Map<int, bool>::getInstance(ann, "m", result)), 10001);
    EXPECT_THROW((Map<bool, int>::getInstance(ann, "n", result)), UnregisteredDatatypeException);

    failWrites(true);
    EXPECT_EQ(codeOf(List<int>::getInstance(ann, "l", result)), 1000);
    // Repeated because a failed store must not leave the key taken: the second attempt has to fail
    // just like the first.
    EXPECT_EQ(codeOf(List<int>::getInstance(ann, "l", result)), 1000);
    failWrites(false);
    ann->close();
    EXPECT_EQ(codeOf(Map<int, int>::getInstance(ann, "m", result)), 10002);
}

TEST_F(Manager, AnArrayOfASizeOutsideOneTo1024IsRefusedByEveryEntry) {
    const auto ann = obtain("ann");
    // The two huge sizes catch narrowing: cut to 32 bits, (1 << 32) + 5 would become 5, a size
    // that is allowed.
    const std::pair<std::optional<std::size_t>, int> cases[] = {
        {std::nullopt, 10002},     {0, 10002}, {1025, 10002}, {(1ULL << 31) + 1, 10002},
        {(1ULL << 32) + 5, 10002}, {1, 0},     {1024, 0},
    };
    for (const auto& [size, expected] : cases) {
        const auto key = size ? "a" + std::to_string(*size) : "a";
        const auto typeInfo = size ? TypeInfo(Type<int>::value, *size) : TypeInfo(Type<int>::value);
        const auto obtained = ann->getDatatype(key, BaseArray::TYPE_NUM, typeInfo, result);
        EXPECT_EQ(obtained ? 0 : static_cast<int>(result), expected) << key;
        // If the refused array had kept the key, asking for size 2 would be a conflict.
        if (expected != 0) {
            EXPECT_TRUE(Array<int>::getInstance(ann, key, 2, result)) << key;  // Still free.
        }
    }
}

TEST_F(Manager, AStoredArrayOfABadSizeIsPassedOverAndTheRestLoads) {
    const std::pair<const char*, TypeInfo> cases[] = {
        {"none", TypeInfo(Type<int>::value)},
        {"0", TypeInfo(Type<int>::value, std::size_t{0})},
        {"1025", TypeInfo(Type<int>::value, std::size_t{1025})},
    };
    for (const auto& [name, stored] : cases) {
        const auto client = obtain(name);
        ASSERT_TRUE(Array<int>::getInstance(client, "a", 10, result));
        counter(client)->create(Permission::NONE);
        counter(client)->increase(3);
        client->close();
        std::string digits;
        // Writes each byte as two hex digits, high half first. The mask after the shift matters
        // where `char` is signed: 0xCA shifts to a negative number, and only its low four bits
        // give 'c'.
        for (const char byte : stored.pack()) {
            digits += "0123456789abcdef"[(byte >> 4) & 0xf];
            digits += "0123456789abcdef"[byte & 0xf];
        }
        sql(name, "UPDATE datatype SET type_spec = x'" + digits + "' WHERE type = 4");

        const auto loaded = obtain(name);
        // One of two datatypes loads, yet both rows stay: the bad array is passed over, not
        // deleted.
        EXPECT_THAT(loaded->toString(), testing::HasSubstr("Datatypes(1)")) << name;
        EXPECT_EQ(counter(loaded)->getValue(), 3) << name;
        EXPECT_EQ(sql(name, "SELECT count(*) FROM datatype"), "2\n") << name;
    }
}

TEST_F(Manager, AReplayerStepsThroughStoredOperationsWithoutCountingAnyTwice) {
    const auto ann = open("ann"), bob = open("bob");
    const auto mine = sharedCounter(ann);
    sharedCounter(bob)->increase(10);
    bob->syncAndWait();
    mine->increase(1);
    pull(ann, mine);
    const auto steps = [&] {
        std::vector<int> values;
        auto replayer = IntCounter::getReplayer(ann, "c");
        while (replayer.hasNext()) values.push_back(replayer.next()->getValue());
        EXPECT_THROW(replayer.next(), std::out_of_range);
        return values;
    };
    // Ann's own increase comes first and bob's pulled one second: 1, then 1 + 10 = 11.
    EXPECT_THAT(steps(), testing::ElementsAre(1, 11));
    mine->detach();  // Stores a snapshot, and keeps the operations.
    // The snapshot already contains both operations, so each step must leave it at 11. Adding them
    // again would give 12 and 22.
    EXPECT_THAT(steps(), testing::ElementsAre(11, 11));
    EXPECT_EQ(mine->getValue(), 11);
    // A wrong type, an unknown key and a null client each give a replayer that tests false.
    EXPECT_FALSE(RealCounter::getReplayer(ann, "c") || IntCounter::getReplayer(ann, "none") ||
                 IntCounter::getReplayer(nullptr, "c"));
}

}  // namespace
}  // namespace mirelto
