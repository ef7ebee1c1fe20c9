// The server's answer to a server store's next COMMIT lost on its way back,
// as a broken network or a PC that went to sleep loses it: once the answer
// has arrived (the server has then finished the COMMIT), the connection's
// socket is replaced by one whose other end is gone, so the store reads
// the connection as ended by the server and never sees the answer.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include "platform/store/server_commit_seam.h"

namespace testsupport {

class LostCommitAnswer {
public:
    // `meanwhile` runs after the answer has arrived and before it is lost.
    explicit LostCommitAnswer(std::function<void()> meanwhile = {}) : meanwhile_(std::move(meanwhile)) {
        store::detail::afterCommitSent = [this](int socket) { lose(socket); };
    }
    ~LostCommitAnswer() { store::detail::afterCommitSent = nullptr; }
    LostCommitAnswer(const LostCommitAnswer&) = delete;
    LostCommitAnswer& operator=(const LostCommitAnswer&) = delete;

    // Whether an answer was lost.
    bool happened() const { return happened_; }

private:
    void lose(int socket) {
        if (happened_) return;
        happened_ = true;
        // The answer is there when the socket has something to read; the
        // bound only keeps a broken server from hanging the test.
        pollfd answer{socket, POLLIN, 0};
        if (::poll(&answer, 1, 60000) != 1) ADD_FAILURE() << "the server did not answer COMMIT";
        if (meanwhile_) meanwhile_();
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "no socket pair";
            return;
        }
        ::close(ends[1]);
        if (::dup3(ends[0], socket, O_CLOEXEC) < 0) ADD_FAILURE() << "the connection's socket was not replaced";
        ::close(ends[0]);
    }

    std::function<void()> meanwhile_;
    bool happened_ = false;
};

}  // namespace testsupport
