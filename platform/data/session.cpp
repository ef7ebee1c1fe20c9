#include "platform/data/session.h"

#include <algorithm>
#include <exception>

#include "platform/data/dataset.h"
#include "platform/text/text.h"

namespace data {

struct Session::Saved {
    Dataset* dataset;
    Dataset::Snapshot state;
};

Session::Session(std::unique_ptr<store::Database> db) : db_(std::move(db)) {
    if (!db_) throw store::Error("No store given to the session");
}

std::unique_ptr<Session> Session::open(const std::string& dir) {
    return std::make_unique<Session>(store::Database::open(dir));
}

Session::~Session() {
    // An operation cannot outlive its session; whatever is open is dropped.
    if (writing_) {
        try {
            db_->rollback();
        } catch (...) {
        }
    }
}

void Session::run(const std::function<void()>& body) {
    ++depth_;
    try {
        body();
    } catch (...) {
        if (--depth_ == 0) {
            finishOutermost(false);
            runAfterOperation(false);
        }
        throw;
    }
    if (--depth_ > 0) return;
    try {
        finishOutermost(true);
    } catch (...) {
        runAfterOperation(false);
        throw;
    }
    runAfterOperation(true);
}

void Session::afterOperation(std::function<void()> then) {
    if (depth_ == 0) {
        then();
        return;
    }
    afterOperation_.push_back(std::move(then));
}

void Session::runAfterOperation(bool report) {
    // What runs here may start operations of its own, and queue more.
    std::vector<std::function<void()>> calls;
    calls.swap(afterOperation_);
    std::exception_ptr first;
    for (const auto& call : calls) {
        try {
            call();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first && report) std::rethrow_exception(first);
}

void Session::finishOutermost(bool ok) {
    if (ok && writing_) {
        try {
            writing_ = false;
            db_->commit();
        } catch (...) {
            // The store has dropped the transaction; the datasets must follow.
            finishOutermost(false);
            throw;
        }
    }
    if (ok) {
        saved_.clear();
        return;
    }
    // What the datasets read during the operation may be gone with it.
    ++anyWrites_;
    if (writing_) {
        writing_ = false;
        try {
            db_->rollback();
        } catch (...) {
            // The error that ended the operation is the one the user reads.
        }
    }
    // Put every touched dataset back first, then let the controls see it, so
    // that no listener reads a dataset that is not yet restored.
    std::vector<std::unique_ptr<Saved>> saved;
    saved.swap(saved_);
    restoring_ = true;
    for (auto& s : saved) s->state.restore();
    for (auto& s : saved) {
        // A listener that fails while only repainting must not hide the real error.
        try {
            s->dataset->notify(Event::StateChanged);
            s->dataset->notify(Event::DataSetChanged);
        } catch (...) {
        }
    }
    restoring_ = false;
}

void Session::touch(Dataset& ds) {
    if (depth_ == 0 || restoring_) return;
    for (const auto& s : saved_)
        if (s->dataset == &ds) return;
    saved_.push_back(std::make_unique<Saved>(Saved{&ds, ds.saveState()}));
}

void Session::beginWrite() {
    if (writing_) return;
    if (depth_ == 0) throw store::Error("A write outside an operation");
    db_->begin();
    ++transactions_;
    writing_ = true;
}

void Session::wrote(const std::string& table) { ++writes_[text::asciiLower(table)]; }

std::uint64_t Session::writesTo(const std::string& table) const {
    const auto it = writes_.find(text::asciiLower(table));
    return anyWrites_ + (it == writes_.end() ? 0 : it->second);
}

void Session::attach(Dataset& ds) { datasets_.push_back(&ds); }

void Session::detach(Dataset& ds) {
    std::erase(datasets_, &ds);
    std::erase_if(saved_, [&](const std::unique_ptr<Saved>& s) { return s->dataset == &ds; });
}

}  // namespace data
