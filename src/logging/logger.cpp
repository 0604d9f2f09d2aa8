#include "logging/logger.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "logging/vorn_sink.h"
#include "util/immortal.h"
#include "util/synchronized_map.h"

namespace mirelto::logger {
namespace {

constexpr char PATTERN[] = "[%Y-%m-%d %H:%M:%S.%e] [%L] [%t] [%n] %v";
constexpr char REMOTE_PATTERN[] = "[%Y-%m-%d %H:%M:%S.%e] [V] [%t] %v";
constexpr std::size_t MAX_FILE_SIZE = 5 * 1024 * 1024;
constexpr std::size_t ROTATED_FILES = 5;

using Sinks = std::vector<spdlog::sink_ptr>;

/// spdlog keeps patterns on sinks, and ours are shared by loggers of different patterns. So each
/// logger formats its lines here, and the shared sinks write them as they come.
class ForwardingSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    ForwardingSink(const char* pattern, Sinks targets)
        : base_sink(std::make_unique<spdlog::pattern_formatter>(pattern)),
          targets_(std::move(targets)) {}

private:
    void sink_it_(const spdlog::details::log_msg& record) override {
        spdlog::memory_buf_t line;
        formatter_->format(record, line);
        auto formatted = record;
        formatted.payload = {line.data(), line.size()};
        for (const auto& target : targets_) {
            target->log(formatted);
            target->flush();
        }
    }

    void flush_() override {}

    const Sinks targets_;
};

struct Facade {
    util::SynchronizedMap<const char*, std::shared_ptr<spdlog::logger>> loggers;

    std::mutex mutex;  // Also taken to add to `loggers` and to empty it.
    Sinks sinks;       // The remote sink is the last.
};

Sinks buildSinks() {
    Sinks sinks;
    if (Config::isConsoleLogEnabled()) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    }
    if (Config::isFileLogEnabled()) {
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                Config::getWorkingDirInUtf8Form() + "/" + ExtendedConfig::getLogFileName() + ".log",
                MAX_FILE_SIZE, ROTATED_FILES));
        } catch (const std::exception&) {
            std::fputs("Failed to open log file\n", stderr);
        }
    }
    for (const auto& sink : sinks) {
        sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%v", spdlog::pattern_time_type::local, /*eol=*/""));
    }
    sinks.push_back(std::make_shared<VornSink>());
    return sinks;
}

std::shared_ptr<spdlog::logger> createLogger(const char* tag, const Sinks& sinks) {
    const bool remote = std::strcmp(tag, ExtendedConfig::getVornLoggerName()) == 0;
    auto created = std::make_shared<spdlog::logger>(
        tag, remote ? std::make_shared<ForwardingSink>(REMOTE_PATTERN, Sinks{sinks.back()})
                    : std::make_shared<ForwardingSink>(PATTERN, sinks));
    created->set_level(remote ? spdlog::level::info : spdlog::level::trace);
    return created;
}

// spdlog has no notice, alert or emerg, and the facade offers no call at those levels.
spdlog::level::level_enum toSpdlogLevel(Config::LogLevel level) {
    switch (level) {
        case Config::TRACE: return spdlog::level::trace;
        case Config::DEBUG: return spdlog::level::debug;
        case Config::INFO:
        case Config::NOTICE: return spdlog::level::info;
        case Config::WARN: return spdlog::level::warn;
        case Config::ERROR: return spdlog::level::err;
        default: return spdlog::level::critical;
    }
}

}  // namespace

std::shared_ptr<spdlog::logger> get(const char* tag) {
    auto& facade = util::immortal<Facade>();
    std::shared_ptr<spdlog::logger> found;
    if (facade.loggers.get(tag, found)) return found;

    std::lock_guard lock(facade.mutex);
    if (facade.loggers.get(tag, found)) return found;
    if (facade.sinks.empty()) facade.sinks = buildSinks();
    found = createLogger(tag, facade.sinks);
    facade.loggers.put(tag, found);
    return found;
}

std::shared_ptr<spdlog::logger> getVornLogger() { return get(ExtendedConfig::getVornLoggerName()); }

// spdlog's own registry belongs to the host: none of our loggers is in it.
void close() {
    auto& facade = util::immortal<Facade>();
    std::lock_guard lock(facade.mutex);
    facade.sinks.clear();
    facade.loggers.clear();
}

void detail::write(Config::LogLevel level, const char* tag, std::string_view message) {
    get(tag)->log(toSpdlogLevel(level), spdlog::string_view_t(message));
}

void detail::reportUnformattable(const char* tag, std::string_view message,
                                 const std::exception& failure) noexcept {
    try {
        std::fputs(fmt::format("Failed to format a record of {}: {} in \"{}\"\n", tag,
                               failure.what(), message)
                       .c_str(),
                   stderr);
    } catch (...) {
        // Standard error is all there is left to tell.
    }
}

}  // namespace mirelto::logger
