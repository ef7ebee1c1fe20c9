// Inside the server store, for its own tests only: the moment after COMMIT
// has gone to the server and before its answer is read. No timing can hit
// it, yet a connection lost there leaves the outcome to be found out: the
// server has committed or it has not. A test sets this to lose the answer;
// nothing else sets it.
#pragma once

#include <functional>

namespace store::detail {

// Called with the connection's socket; empty in the programs.
extern std::function<void(int socket)> afterCommitSent;

}  // namespace store::detail
