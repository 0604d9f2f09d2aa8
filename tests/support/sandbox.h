#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "mirelto/config.h"

namespace mirelto::test {

std::string readFile(const std::filesystem::path& path);

/// A temporary working directory with a log file of its own. The settings are put back at the end.
class Sandbox {
public:
    Sandbox();
    Sandbox(const Sandbox&) = delete;
    ~Sandbox();

    const std::filesystem::path& directory() const { return directory_; }
    std::string log() const { return readFile(directory_ / "mirelto.log"); }

private:
    std::shared_ptr<Config> saved_;
    std::filesystem::path directory_;
};

}  // namespace mirelto::test
