// Makes a file one this process cannot write, for as long as the object
// lives. An ordinary user loses the write permission; the superuser passes
// every permission check, so for it the file is marked immutable instead
// (where the file system allows; otherwise made() is false and the test
// cannot be run).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        ::chmod(path_.c_str(), 0400);
        made_ = ::geteuid() != 0 || setImmutable(true);
    }
    ~ReadOnlyFile() {
        if (::geteuid() == 0) setImmutable(false);
        if (mode_) ::chmod(path_.c_str(), mode_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool made() const { return made_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string path_;
    mode_t mode_ = 0;
    bool made_ = false;
};

}  // namespace testsupport
