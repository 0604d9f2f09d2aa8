#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "config/extended_config.h"

namespace spdlog {
class logger;
}

namespace mirelto {
namespace logger {

inline bool isAllowed(int level) {
    return level >= Config::TRACE && level <= Config::EMERG &&
           level >= ExtendedConfig::getLogLevel();
}

/// The logger of a tag, made on first use. Tags are told apart by address and must be static.
std::shared_ptr<spdlog::logger> get(const char* tag);

/// The logger whose records go to the remote sink alone.
std::shared_ptr<spdlog::logger> getVornLogger();

/// Drops the loggers and sinks; the next record builds them from the settings of that moment.
void close();

namespace detail {

void write(Config::LogLevel level, const char* tag, std::string_view message);

/// Tells standard error why a record was lost, as spdlog does with one that it cannot format.
void reportUnformattable(const char* tag, std::string_view message,
                         const std::exception& failure) noexcept;

// An argument with a toString is printed through it, and only once the level test has passed.
template <typename T>
auto printable(const T& argument, int) -> decltype(argument.toString()) {
    return argument.toString();
}

template <typename T>
const T& printable(const T& argument, long) {
    return argument;
}

/// A message without arguments is taken as it stands, braces included.
template <typename... Args>
std::string format(std::string_view message, const Args&... arguments) {
    if constexpr (sizeof...(Args) == 0) {
        return std::string(message);
    } else {
        return fmt::format(fmt::runtime(message), printable(arguments, 0)...);
    }
}

/// Nothing when the arguments do not fit the message: a log call never throws at its caller,
/// which may be a destructor or a thread of ours.
template <typename... Args>
std::optional<std::string> tryFormat(const char* tag, std::string_view message,
                                     const Args&... arguments) {
    try {
        return format(message, arguments...);
    } catch (const std::exception& failure) {
        reportUnformattable(tag, message, failure);
        return std::nullopt;
    }
}

/// Called with (tag, message, arguments...); tells whether the record passed the level test.
template <Config::LogLevel Level>
struct AtLevel {
    template <typename... Args>
    bool operator()(const char* tag, std::string_view message, const Args&... arguments) const {
        if (!isAllowed(Level)) return false;
        if (const auto text = tryFormat(tag, message, arguments...)) write(Level, tag, *text);
        return true;
    }
};

template <typename T, Config::LogLevel Level>
struct TaggedAtLevel {
    template <typename... Args>
    bool operator()(std::string_view message, const Args&... arguments) const {
        return AtLevel<Level>()(T::LOG_TAG, message, arguments...);
    }
};

}  // namespace detail

inline constexpr detail::AtLevel<Config::TRACE> trace;
inline constexpr detail::AtLevel<Config::DEBUG> debug;
inline constexpr detail::AtLevel<Config::INFO> info;
inline constexpr detail::AtLevel<Config::WARN> warn;
inline constexpr detail::AtLevel<Config::ERROR> error;
inline constexpr detail::AtLevel<Config::CRITICAL> critical;

/// Sends a notice to the remote sink, whatever the configured level.
template <typename... Args>
void vorn(const char* tag, std::string_view message, const Args&... arguments) {
    if (const auto text = detail::tryFormat(tag, message, arguments...)) {
        detail::write(Config::INFO, ExtendedConfig::getVornLoggerName(),
                      fmt::format("[{}] {}", tag, *text));
    }
}

}  // namespace logger

/// Logs under `T::LOG_TAG`: `Logger<Database>::debug("opened {}", path)`.
template <typename T>
struct Logger {
    static constexpr logger::detail::TaggedAtLevel<T, Config::TRACE> trace{};
    static constexpr logger::detail::TaggedAtLevel<T, Config::DEBUG> debug{};
    static constexpr logger::detail::TaggedAtLevel<T, Config::INFO> info{};
    static constexpr logger::detail::TaggedAtLevel<T, Config::WARN> warn{};
    static constexpr logger::detail::TaggedAtLevel<T, Config::ERROR> error{};
    static constexpr logger::detail::TaggedAtLevel<T, Config::CRITICAL> critical{};

    template <typename... Args>
    static void vorn(std::string_view message, const Args&... arguments) {
        logger::vorn(T::LOG_TAG, message, arguments...);
    }
};

}  // namespace mirelto
