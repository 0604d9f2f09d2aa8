/*
 * Gives a test a new temporary directory to work in, and afterwards restores the settings and
 * removes the directory.
 */
#include "support/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "logging/logger.h"

namespace mirelto::test {

std::string readFile(const std::filesystem::path& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

Sandbox::Sandbox() : saved_(ExtendedConfig::getConfig()) {
    std::string name = std::filesystem::temp_directory_path() / "mirelto-XXXXXX";
    // Replaces the X's within `name` itself, which holds the real path from here on.
    if (!mkdtemp(name.data())) throw std::runtime_error("Cannot make " + name);
    directory_ = name;
    Config::setWorkingDir(name);
    Config::enableFileLog(true);
    logger::close();
}

Sandbox::~Sandbox() {
    ExtendedConfig::setConfig(saved_);
    logger::close();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace mirelto::test
