// Runs a program as a process of its own, the way a user or a script starts
// it (no shell in between, input from /dev/null), and keeps what it printed
// and how it ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct CommandResult {
    int exitCode = -1;     // -1 when the process did not end with an exit code of its own
    std::string output;    // standard output, and standard error when asked for
    bool finished = true;  // false when it was stopped for running past the limit
};

struct CommandOptions {
    // NAME=value settings that replace or join the caller's environment.
    std::vector<std::string> env;
    // Standard error joins the output in the order written; otherwise it
    // goes to the caller's standard error, where a failing test shows it.
    bool withErrors = true;
    // A guard against a program that never ends, not a measure of speed.
    std::chrono::milliseconds limit = std::chrono::minutes(2);
};

namespace detail {

inline std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
    auto nameOf = [](const std::string& s) { return s.substr(0, s.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& s : settings) replaced = replaced || nameOf(s) == nameOf(entry);
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), settings.begin(), settings.end());
    return out;
}

inline std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace detail

// argv[0] is looked up on PATH unless it names a file.
inline CommandResult runCommand(const std::vector<std::string>& argv, const CommandOptions& options = {}) {
    if (argv.empty()) throw std::invalid_argument("runCommand: no program given");
    std::vector<std::string> args = argv;
    std::vector<std::string> env = detail::environmentWith(options.env);
    std::vector<char*> argp = detail::pointersTo(args);
    std::vector<char*> envp = detail::pointersTo(env);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (options.withErrors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));
    }

    CommandResult r;
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    char buf[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            r.finished = false;
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n > 0) {
            r.output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // end of output
        }
    }
    close(out[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (r.finished && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    return r;
}

// A program started in a process of its own that the test talks to while it
// runs: read its output up to a line, send it a signal, wait for its end.
// The process is killed when the object goes, also when a test fails early.
class RunningCommand {
public:
    explicit RunningCommand(const std::vector<std::string>& argv, const CommandOptions& options = {})
        : limit_(options.limit) {
        std::vector<std::string> args = argv;
        std::vector<std::string> env = detail::environmentWith(options.env);
        std::vector<char*> argp = detail::pointersTo(args);
        std::vector<char*> envp = detail::pointersTo(env);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (options.withErrors) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        const int spawned = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));
        }
        fd_ = out[0];
    }
    ~RunningCommand() {
        if (fd_ >= 0) close(fd_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    // Reads until the output holds `line` as a line of its own; false when
    // the program ended (or the guard ran out) first.
    bool waitForLine(const std::string& line) {
        while (!hasLine(line))
            if (!readSome()) return false;
        return true;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Reads the rest of the output and waits for the end.
    CommandResult wait() {
        while (readSome()) {
        }
        CommandResult r;
        r.output = output_;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        r.finished = !timedOut_;
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        return r;
    }
    const std::string& output() const { return output_; }

private:
    bool hasLine(const std::string& line) const {
        return output_.rfind(line + "\n", 0) == 0 || output_.find("\n" + line + "\n") != std::string::npos;
    }
    bool readSome() {
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(limit_.count()));
        if (ready <= 0) {
            if (ready < 0 && errno == EINTR) return true;
            timedOut_ = ready == 0;
            kill(pid_, SIGKILL);
        }
        char buf[4096];
        const ssize_t n = ready > 0 ? read(fd_, buf, sizeof buf) : 0;
        if (n > 0) {
            output_.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) return true;
        close(fd_);
        fd_ = -1;
        return false;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::chrono::milliseconds limit_;
    std::string output_;
    bool timedOut_ = false;
};

}  // namespace testsupport
