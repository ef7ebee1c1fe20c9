#include "tools/clinic-store/paradox_reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace paradox {

namespace {

// A frame on the pipe: kind (1 byte), table, recno and payload length
// (4 bytes each, host order: both ends are this program), then the payload.
constexpr std::size_t kFrameHead = 13;
constexpr std::size_t kFlushAt = 64 * 1024;
// A payload longer than this cannot come from a table: the pipe is garbled.
constexpr std::uint32_t kMaxPayload = 1u << 30;
// A reader that sends nothing for this long is stuck in a damaged file (the
// reader checks what it can first, but cannot foresee every loop): it is
// stopped rather than left to hang the import.
constexpr int kStallMs = 3 * 60 * 1000;

void putU32(std::string& b, std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }
void putI64(std::string& b, std::int64_t v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }
void putF64(std::string& b, double v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }
void putStr(std::string& b, const std::string& s) {
    putU32(b, static_cast<std::uint32_t>(s.size()));
    b += s;
}

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    template <class T>
    T get() {
        T v{};
        need(sizeof v);
        std::memcpy(&v, s_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    std::string str() {
        const auto n = get<std::uint32_t>();
        need(n);
        std::string out(s_.substr(pos_, n));
        pos_ += n;
        return out;
    }

private:
    void need(std::size_t n) {
        if (n > s_.size() - pos_) throw std::runtime_error("the table reader sent a garbled message");
    }
    std::string_view s_;
    std::size_t pos_ = 0;
};

std::string payloadOf(const Frame& f) {
    std::string p;
    switch (f.kind) {
        case Frame::Header:
            putU32(p, f.recordCount);
            putI64(p, f.autoIncrement);
            putU32(p, static_cast<std::uint32_t>(f.fields.size()));
            for (const auto& fd : f.fields) {
                putStr(p, fd.name);
                putU32(p, static_cast<std::uint32_t>(fd.type));
                putU32(p, static_cast<std::uint32_t>(fd.size));
            }
            break;
        case Frame::Row:
            putU32(p, static_cast<std::uint32_t>(f.values.size()));
            for (const auto& v : f.values) {
                p += static_cast<char>(v.index());
                if (auto* i = std::get_if<std::int64_t>(&v)) putI64(p, *i);
                else if (auto* d = std::get_if<double>(&v)) putF64(p, *d);
                else if (auto* s = std::get_if<std::string>(&v)) putStr(p, *s);
            }
            break;
        case Frame::Refused:
        case Frame::Failure:
            putStr(p, f.message);
            break;
        default:
            break;
    }
    return p;
}

void parsePayload(Frame& f, std::string_view payload) {
    Cursor c(payload);
    switch (f.kind) {
        case Frame::Header: {
            f.recordCount = c.get<std::uint32_t>();
            f.autoIncrement = c.get<std::int64_t>();
            const auto n = c.get<std::uint32_t>();
            for (std::uint32_t i = 0; i < n; ++i) {
                Field fd;
                fd.name = c.str();
                fd.type = static_cast<int>(c.get<std::uint32_t>());
                fd.size = static_cast<int>(c.get<std::uint32_t>());
                f.fields.push_back(std::move(fd));
            }
            break;
        }
        case Frame::Row: {
            const auto n = c.get<std::uint32_t>();
            f.values.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                switch (c.get<unsigned char>()) {
                    case 0: f.values.emplace_back(); break;
                    case 1: f.values.emplace_back(c.get<std::int64_t>()); break;
                    case 2: f.values.emplace_back(c.get<double>()); break;
                    case 3: f.values.emplace_back(c.str()); break;
                    default: throw std::runtime_error("the table reader sent a garbled message");
                }
            }
            break;
        }
        case Frame::Refused:
        case Frame::Failure:
            f.message = c.str();
            break;
        case Frame::Begin:
        case Frame::Done:
            break;
        default:
            throw std::runtime_error("the table reader sent a garbled message");
    }
}

bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

Frame marker(Frame::Kind kind, std::uint32_t table) {
    Frame f;
    f.kind = kind;
    f.table = table;
    return f;
}

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FrameWriter::send(const Frame& f) {
    const std::string payload = payloadOf(f);
    buf_ += static_cast<char>(f.kind);
    putU32(buf_, f.table);
    putU32(buf_, f.recno);
    putU32(buf_, static_cast<std::uint32_t>(payload.size()));
    buf_ += payload;
    if (buf_.size() >= kFlushAt || f.kind == Frame::Done || f.kind == Frame::Failure) flush();
}

void FrameWriter::flush() {
    // The importer has gone (it stopped reading): nothing is left to do.
    if (!writeAll(fd_, buf_.data(), buf_.size())) ::_exit(1);
    buf_.clear();
}

bool FrameWriter::awaitGoAhead() {
    flush();
    if (control_ < 0) return true;
    char go = 0;
    for (;;) {
        const ssize_t n = ::read(control_, &go, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 && go == 'G';
    }
}

void readTables(const std::vector<SourceFiles>& tables, FrameWriter& out) {
    std::vector<std::unique_ptr<Table>> open;
    std::uint32_t current = 0;
    auto failure = [&](const std::string& message) {
        Frame f;
        f.kind = Frame::Failure;
        f.table = current;
        f.message = message;
        out.send(f);
    };
    try {
        for (current = 0; current < tables.size(); ++current) {
            out.send(marker(Frame::Begin, current));
            out.flush();
            open.push_back(std::make_unique<Table>(tables[current].db, tables[current].mb));
            Frame h;
            h.kind = Frame::Header;
            h.table = current;
            h.fields = open.back()->fields();
            h.recordCount = static_cast<std::uint32_t>(open.back()->recordCount());
            h.autoIncrement = open.back()->autoIncrement();
            out.send(h);
        }
        // No row is parsed before the importer has checked every header.
        if (!out.awaitGoAhead()) return;
        std::vector<Value> values;
        for (current = 0; current < tables.size(); ++current) {
            // At once, so that the importer knows which table a crash was in.
            out.send(marker(Frame::Begin, current));
            out.flush();
            Table& t = *open[current];
            for (int r = 0; r < t.recordCount(); ++r) {
                Frame f;
                f.table = current;
                f.recno = static_cast<std::uint32_t>(r);
                std::string reason;
                if (t.read(r, values, reason)) {
                    f.kind = Frame::Row;
                    f.values = std::move(values);
                } else {
                    f.kind = Frame::Refused;
                    f.message = reason;
                }
                out.send(f);
            }
        }
        out.send(marker(Frame::Done, 0));
    } catch (const std::exception& e) {
        failure(e.what());
    }
}

ReaderProcess::ReaderProcess(std::vector<SourceFiles> tables, ReaderBody body) : tables_(std::move(tables)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("Cannot start the table reader: ") + std::strerror(errno));
    // A socket rather than a pipe: telling a child that has died gives an
    // error, not SIGPIPE.
    int control[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("Cannot start the table reader: ") + std::strerror(err));
    }
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        const int err = errno;
        for (int fd : {fds[0], fds[1], control[0], control[1]}) ::close(fd);
        throw std::runtime_error(std::string("Cannot start the table reader: ") + std::strerror(err));
    }
    if (pid_ == 0) {
        // Ends with the importer, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::close(fds[0]);
        ::close(control[0]);
        ::signal(SIGPIPE, SIG_IGN);
        // pxlib prints some complaints itself; they would garble the
        // importer's own report.
        const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devnull >= 0) {
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        try {
            FrameWriter out(fds[1], control[1]);
            body(tables_, out);
            out.flush();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ::close(control[1]);
    fd_ = fds[0];
    control_ = control[0];
}

void ReaderProcess::goAhead() {
    const char go = 'G';
    // A child that has died is found out by the next frame.
    while (::send(control_, &go, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

ReaderProcess::~ReaderProcess() {
    if (fd_ >= 0) ::close(fd_);
    if (control_ >= 0) ::close(control_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool ReaderProcess::fill(std::size_t n) {
    if (buf_.size() - pos_ >= n) return true;
    buf_.erase(0, pos_);
    pos_ = 0;
    char chunk[64 * 1024];
    while (buf_.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kStallMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            ::kill(pid_, SIGKILL);
            stalled_ = true;
            return false;
        }
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buf_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

void ReaderProcess::childEnded() {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    const std::string table =
        current_ < tables_.size() ? fileName(tables_[current_].db) : std::string("the tables");
    std::string how;
    if (stalled_) {
        how = "it made no progress for " + std::to_string(kStallMs / 60000) + " minutes and was stopped";
    } else if (r > 0 && WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::strsignal(sig);
        how = "it crashed (" + std::string(name ? name : "signal") + ", signal " + std::to_string(sig) + ")";
    } else if (r > 0 && WIFEXITED(status)) {
        how = "it stopped early (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    } else {
        how = "it stopped early";
    }
    throw std::runtime_error("Reading " + table + " failed: " + how +
                             ". The file may be damaged; nothing was imported.");
}

Frame ReaderProcess::next() {
    if (pid_ < 0) throw std::runtime_error("The table reader has already finished");
    if (!fill(kFrameHead)) childEnded();
    Frame f;
    f.kind = static_cast<Frame::Kind>(buf_[pos_]);
    std::memcpy(&f.table, buf_.data() + pos_ + 1, 4);
    std::memcpy(&f.recno, buf_.data() + pos_ + 5, 4);
    std::uint32_t len = 0;
    std::memcpy(&len, buf_.data() + pos_ + 9, 4);
    if (len > kMaxPayload) throw std::runtime_error("the table reader sent a garbled message");
    if (!fill(kFrameHead + len)) childEnded();
    parsePayload(f, std::string_view(buf_).substr(pos_ + kFrameHead, len));
    pos_ += kFrameHead + len;
    if (f.kind == Frame::Begin) current_ = f.table;
    if (f.kind == Frame::Done || f.kind == Frame::Failure) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    return f;
}

}  // namespace paradox
