/*
 * Sends records through the logger and checks where they arrive: the log file in the test's own
 * directory, the console, and the test's remote log, which notes clients created, records sent and
 * clients destroyed. Settings in `Config` choose the sinks and the level, and `close` ends a
 * logger so that the next record starts a new one with the current settings.
 */
#include "logging/logger.h"

#include <gmock/gmock.h>
#include <spdlog/spdlog.h>

#include "config/hosts.h"
#include "mirelto/exceptions.h"
#include "support/remote_log.h"
#include "support/sandbox.h"

namespace mirelto {
namespace {

using namespace testing;

constexpr char TAG[] = "Tag";
const std::string DATE = R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\.[0-9]{3}\] )";

class Logging : public Test, public test::Sandbox {
    // The remote log is shared by the tests, so it is emptied before each one.
    void SetUp() override { test::remoteLog().set({}); }
};

TEST_F(Logging, ARecordIsOneLineInTheFileAndOnTheConsole) {
    Config::enableConsoleLog(true);
    internal::CaptureStdout();
    EXPECT_TRUE(logger::warn(TAG, "{} and {}", 1, "two"));
    // Constructing the exception is enough to log it; nothing is thrown. Its braces stay because
    // the message is not used as a format string.
    const IllegalArgumentException thrown("braces {} stay");
    EXPECT_EQ(internal::GetCapturedStdout(), log());
    EXPECT_THAT(log(),
                MatchesRegex(DATE + R"(\[W\] \[[0-9]+\] \[Tag\] 1 and two)" + "\n" + DATE +
                             R"(\[E\] \[[0-9]+\] \[MireltoException\] braces \{\} stay)" + "\n"));
}

TEST_F(Logging, ASuppressedRecordIsNeverFormatted) {
    struct Costly {
        std::string toString() const { throw std::logic_error("formatted"); }
    };
    // `toString` throws, so formatting could not go unnoticed. The check for an empty directory
    // adds that a suppressed record does not even create the file.
    EXPECT_FALSE(logger::debug(TAG, "{}", Costly()));
    Config::setLogLevel(Config::LogLevel(9));
    EXPECT_FALSE(logger::critical(TAG, "{}", Costly()));
    EXPECT_TRUE(std::filesystem::is_empty(directory()));
}

TEST_F(Logging, ARecordThatCannotBeFormattedIsReportedAndNeverThrown) {
    struct Broken {
        std::string toString() const { throw std::logic_error("no text"); }
    };
    // The four calls fail in three ways: an argument is missing, a format does not suit its type,
    // or `toString` throws. Each leaves one line on stderr, and the calls whose result is checked
    // still return true.
    internal::CaptureStderr();
    EXPECT_TRUE(logger::error(TAG, "{} and {}", 1));
    EXPECT_TRUE(logger::warn(TAG, "{:d}", "text"));
    EXPECT_TRUE(logger::info(TAG, "{}", Broken()));
    logger::vorn(TAG, "{} {}", 2);
    EXPECT_THAT(internal::GetCapturedStderr(),
                MatchesRegex("(Failed to format a record of Tag: [a-z ]+ in \"[^\"]+\"\n){4}"));
    EXPECT_TRUE(logger::info(TAG, "{} and {}", 1, 2));
    EXPECT_THAT(log(), EndsWith("[Tag] 1 and 2\n"));
    EXPECT_THAT(test::remoteLog().get().records, IsEmpty());
}

TEST_F(Logging, FilesRotateAndFiveCopiesStay) {
    const std::string filler(3 * 1024 * 1024, 'x');
    // A file takes one record of this size. After record 7 the copies 1 to 5 hold records 6 down
    // to 2, and records 0 and 1 are gone.
    for (int i = 0; i < 8; ++i) logger::info(TAG, "record {} {}", i, filler);
    EXPECT_NE(log().find("record 7"), std::string::npos);
    EXPECT_NE(test::readFile(directory() / "mirelto.5.log").find("record 2"), std::string::npos);
    EXPECT_FALSE(exists(directory() / "mirelto.6.log"));
}

TEST_F(Logging, CloseAppliesNewSettingsAndSparesTheHostsOwnLoggers) {
    logger::info(TAG, "first");
    Config::enableFileLog(true, "other");
    logger::close();
    logger::info(TAG, "second");
    EXPECT_THAT(test::readFile(directory() / "other.log"), HasSubstr("second"));
    // `spdlog::shutdown` would also drop the default logger, which belongs to the host, so `close`
    // has to do without it.
    EXPECT_NE(spdlog::default_logger_raw(), nullptr);
    // Two clients were created though neither record was an error, so a client starts with its
    // logger. The second is still alive, hence one destroyed.
    EXPECT_EQ(test::remoteLog().get().created.size(), 2U);
    EXPECT_EQ(test::remoteLog().get().destroyed, 1);
}

TEST_F(Logging, AFileThatCannotBeOpenedLeavesTheOtherSinks) {
    // A directory with the log file's name makes opening the file fail.
    create_directory(directory() / "mirelto.log");
    internal::CaptureStderr();
    logger::error(TAG, "still sent");
    EXPECT_EQ(internal::GetCapturedStderr(), "Failed to open log file\n");
    EXPECT_THAT(test::remoteLog().get().records, SizeIs(1));
}

TEST_F(Logging, TheRemoteClientGetsErrorsAndNotices) {
    Config::setEnvironment(Config::REAL);
    logger::warn(TAG, "warning");
    logger::error(TAG, "error");
    logger::critical(TAG, "critical");
    // This level silences the local sinks, yet the notice still goes to the remote client. The
    // warning above took the opposite way: it was not sent.
    Config::setLogLevel(Config::LogLevel(9));
    logger::vorn(TAG, "notice {}", 7);

    const auto remote = test::remoteLog().get();
    EXPECT_THAT(remote.created, ElementsAre(std::string("mirelto-real 1.1.0_9 log vorn2-log ") +
                                            hosts::COLLECTOR + " 443 1"));
    EXPECT_THAT(remote.records,
                ElementsAre(Pair(3, EndsWith("[Tag] error\n")), Pair(0, HasSubstr("[C]")),
                            Pair(5, MatchesRegex(DATE + R"(\[V\] \[[0-9]+\] \[Tag\] notice 7)"
                                                        "\n"))));
    EXPECT_THAT(log(), Not(HasSubstr("notice")));
}

TEST_F(Logging, TheTestProjectIsChosenWhateverTheEnvironment) {
    Config::setEnvironment(Config::REAL);
    ExtendedConfig::setTestEnvironment(true);
    logger::error(TAG, "error");
    EXPECT_THAT(test::remoteLog().get().created, ElementsAre(StartsWith("mirelto-test ")));
}

TEST_F(Logging, ARemoteClientThatFailsToStartIsLeftAlone) {
    // With a non-zero result the client never started, so it must get no records, and `close` must
    // not destroy it.
    test::remoteLog().with([](auto& remote) { remote.createResult = 1; });
    logger::error(TAG, "error");
    logger::close();
    EXPECT_THAT(log(), HasSubstr("error"));
    EXPECT_THAT(test::remoteLog().get().records, IsEmpty());
    EXPECT_EQ(test::remoteLog().get().destroyed, 0);
}

}  // namespace
}  // namespace mirelto
