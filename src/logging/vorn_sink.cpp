#include "logging/vorn_sink.h"

#include "config/extended_config.h"
#include "config/hosts.h"
#include "mirelto/remote_log.h"

// Null in a host that does not define them.
#pragma weak createInstance
#pragma weak sendLog
#pragma weak destroyInstance

namespace mirelto {
namespace {

std::optional<int> remoteLevelOf(const spdlog::details::log_msg& record) {
    if (record.logger_name == ExtendedConfig::getVornLoggerName()) return 5;
    if (record.level == spdlog::level::err) return 3;
    if (record.level > spdlog::level::err) return 0;
    return std::nullopt;
}

}  // namespace

VornSink::VornSink() {
    if (!createInstance || !sendLog || !destroyInstance) return;
    const auto project = std::string("mirelto-") + ExtendedConfig::getEnvironmentAsString();
    void* handle = nullptr;
    if (createInstance(&handle, project.c_str(), ExtendedConfig::getMireltoVersion(), "log",
                       "vorn2-log", hosts::COLLECTOR, 443, 1) == 0) {
        handle_ = handle;
    }
}

VornSink::~VornSink() {
    if (handle_) destroyInstance(*handle_);
}

void VornSink::log(const spdlog::details::log_msg& record) {
    const auto level = remoteLevelOf(record);
    if (!handle_ || !level) return;
    sendLog(*handle_, *level, std::string(record.payload.begin(), record.payload.end()).c_str());
}

}  // namespace mirelto
