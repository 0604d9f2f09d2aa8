#pragma once

#include <memory>
#include <optional>
#include <string>

#include <spdlog/sinks/sink.h>

namespace mirelto {

/// Hands errors, and all records of the remote logger, to the host's remote log client. It takes
/// lines that are already formatted, and is inert when there is no client.
class VornSink final : public spdlog::sinks::sink {
public:
    VornSink();
    VornSink(const VornSink&) = delete;
    VornSink& operator=(const VornSink&) = delete;
    ~VornSink() override;

    void log(const spdlog::details::log_msg& record) override;
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

private:
    std::optional<void*> handle_;
};

}  // namespace mirelto
