// Runs the store tool as a user would, in a temporary home folder, and
// captures its exit code and everything it printed.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tooltest {

struct ToolResult {
    int exitCode;
    std::string output;  // stdout and stderr together
};

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class ToolHome {
public:
    ToolHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tooltest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        home_ = tmpl;
    }
    ~ToolHome() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(home_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(home_, ec);
    }
    ToolHome(const ToolHome&) = delete;
    ToolHome& operator=(const ToolHome&) = delete;

    const std::string& path() const { return home_; }
    std::string sub(const std::string& name) const { return home_ + "/" + name; }

    // Runs another copy of the tool from now on (one that another user may run).
    void useTool(std::string path) { tool_ = std::move(path); }

    // `prefix` runs before the tool (e.g. a command that drops privileges).
    ToolResult run(const std::vector<std::string>& args, const std::string& prefix = "") const {
        std::string cmd = "HOME=" + shellQuote(home_) + " " + prefix + " " + shellQuote(tool_);
        for (const auto& a : args) cmd += " " + shellQuote(a);
        cmd += " 2>&1 </dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) throw std::runtime_error("cannot run " + cmd);
        ToolResult r{-1, ""};
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        const int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

private:
    std::string home_;
    std::string tool_ = CLINIC_STORE_TOOL;
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tooltest
