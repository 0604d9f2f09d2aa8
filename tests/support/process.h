/*
 * Runs a program with its standard input and output on pipes, and trades lines with it. The
 * constructor starts the child, and the destructor kills it before closing the streams. A `pid_`
 * of 0 means that no child is left to reap, which keeps a second `kill` from signalling an id that
 * the system has given away.
 */
#pragma once

#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirelto::test {

/// A child process that the test talks to through its standard input and output.
class Process {
public:
    explicit Process(std::vector<std::string> arguments) {
        int input[2], output[2];
        // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its
        // own input open and never see it end.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With this copy of the output's write end still open, `readLine` would never reach the
        // end.
        close(input[0]);
        close(output[1]);
        if (error != 0) throw std::runtime_error("Cannot start " + arguments[0]);
        input_ = fdopen(input[1], "w");
        output_ = fdopen(output[0], "r");
    }
    Process(const Process&) = delete;
    ~Process() {
        kill();
        closeInput();
        std::fclose(output_);
    }

    /// Nothing once the output has ended.
    std::optional<std::string> readLine() {
        std::string line;
        for (int c = std::fgetc(output_); c != '\n'; c = std::fgetc(output_)) {
            // An unfinished last line is dropped too.
            if (c == EOF) return std::nullopt;
            line += static_cast<char>(c);
        }
        return line;
    }

    void writeLine(const std::string& line) {
        std::fputs((line + "\n").c_str(), input_);
        std::fflush(input_);
    }

    void closeInput() {
        if (input_) std::fclose(std::exchange(input_, nullptr));
    }

    /// The status as `waitpid` gives it: 0 for a clean end.
    int wait() {
        int status = -1;
        waitpid(std::exchange(pid_, 0), &status, 0);
        return status;
    }

    void kill() {
        // A child that has ended but was not waited for still takes the signal, so it is reaped
        // here as well.
        if (pid_ != 0 && ::kill(pid_, SIGKILL) == 0) wait();
    }

private:
    pid_t pid_ = 0;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
};

}  // namespace mirelto::test
