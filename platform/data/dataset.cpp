#include "platform/data/dataset.h"

#include <algorithm>

#include "platform/data/datasource.h"
#include "platform/data/session.h"
#include "platform/text/text.h"

namespace data {

Dataset::Dataset(Session& session) : session_(&session) { session.attach(*this); }

Dataset::~Dataset() {
    releaseSources();
    session_->detach(*this);
}

void Dataset::releaseSources() {
    std::vector<DataSource*> sources;
    sources.swap(sources_);
    for (DataSource* ds : sources) ds->forgetDataset();
}

Field* Dataset::findField(std::string_view name) const {
    for (const auto& f : fields_)
        if (text::equalsIgnoreCase(f->name(), name)) return f.get();
    return nullptr;
}

Field& Dataset::fieldByName(std::string_view name) const {
    if (Field* f = findField(name)) return *f;
    throw store::Error("Field '" + std::string(name) + "' not found");
}

int Dataset::rowCount() const {
    if (!active()) return 0;
    return storedCount() + (state_ == State::Insert ? 1 : 0);
}

int Dataset::recordCount() const { return active() ? storedCount() : 0; }

store::Value Dataset::valueAt(int row, int fieldIndex) {
    if (!active() || fieldIndex < 0 || fieldIndex >= static_cast<int>(fields_.size())) return {};
    if (row == current_) return bufferValue(fieldIndex);
    const int s = storedIndexOf(row);
    if (s < 0 || s >= storedCount()) return {};
    const store::Row& r = storedRow(s);
    if (fieldIndex >= static_cast<int>(r.size())) return {};
    return r[static_cast<std::size_t>(fieldIndex)];
}

void Dataset::setRowsInView(const void* control, int rows) {
    std::erase_if(rowsInView_, [control](const auto& told) { return told.first == control; });
    if (rows > 0) rowsInView_.emplace_back(control, rows);
}

int Dataset::rowsInView() const {
    int most = 0;
    for (const auto& told : rowsInView_) most = std::max(most, told.second);
    return most;
}

// --- helpers ---

void Dataset::touch() { session_->touch(*this); }

void Dataset::checkActive() const {
    if (!active()) throw store::Error("Cannot perform this operation on a closed dataset");
}

void Dataset::checkCanModify() const {
    if (!canModify()) throw store::Error("Cannot modify a read-only dataset");
}

int Dataset::storedIndexOf(int row) const {
    if (state_ != State::Insert) return row;
    if (row == current_) return -1;
    return row > current_ ? row - 1 : row;
}

int Dataset::findTag(std::int64_t tag, int) const {
    return tag >= 0 && tag < storedCount() ? static_cast<int>(tag) : -1;
}

void Dataset::loadCurrent() {
    buffer_.assign(fields_.size(), store::Value());
    if (current_ < 0 || current_ >= storedCount()) return;
    const store::Row& r = storedRow(current_);
    for (std::size_t i = 0; i < buffer_.size() && i < r.size(); ++i) buffer_[i] = r[i];
}

void Dataset::setCurrent(int storedIndex) {
    const int n = storedCount();
    const int target = n == 0 ? -1 : std::clamp(storedIndex, 0, n - 1);
    if (target == current_) return;
    current_ = target;
    loadCurrent();
    notify(Event::RecordMoved);
}

void Dataset::finishPending() {
    notify(Event::CheckBrowseMode);
    if (!editing()) return;
    notify(Event::UpdateRecord);
    if (modified_)
        post();
    else
        cancel();
}

Dataset::Snapshot Dataset::saveState() {
    std::function<void()> restoreOwn = saveOwnState();
    return Snapshot([this, state = state_, modified = modified_, current = current_, bof = bof_,
                     eof = eof_, insertFrom = insertFrom_, buffer = buffer_,
                     restoreOwn = std::move(restoreOwn)] {
        state_ = state;
        modified_ = modified;
        current_ = current;
        bof_ = bof;
        eof_ = eof;
        insertFrom_ = insertFrom;
        buffer_ = buffer;
        restoreOwn();
    });
}

// --- opening and closing ---

void Dataset::open() {
    if (active()) return;
    session_->run([&] {
        touch();
        doOpen();
        state_ = State::Browse;
        modified_ = false;
        insertFrom_ = -1;
        current_ = storedCount() > 0 ? 0 : -1;
        loadCurrent();
        bof_ = true;
        eof_ = storedCount() == 0;
        notify(Event::ActiveChanged);
        notify(Event::DataSetChanged);
    });
}

void Dataset::close() {
    if (!active()) return;
    session_->run([&] {
        touch();
        // Details finish their rows while this row is still the current one;
        // this dataset's own pending row is dropped.
        notify(Event::CheckBrowseMode);
        state_ = State::Inactive;
        modified_ = false;
        insertFrom_ = -1;
        current_ = -1;
        doClose();
        buffer_.assign(fields_.size(), store::Value());
        bof_ = eof_ = true;
        notify(Event::ActiveChanged);
        notify(Event::DataSetChanged);
    });
}

// --- moving ---

void Dataset::first() {
    checkActive();
    session_->run([&] {
        touch();
        finishPending();
        setCurrent(0);
        bof_ = true;
        eof_ = storedCount() == 0;
    });
}

void Dataset::last() {
    checkActive();
    session_->run([&] {
        touch();
        finishPending();
        setCurrent(storedCount() - 1);
        eof_ = true;
        bof_ = storedCount() == 0;
    });
}

void Dataset::prior() { moveBy(-1); }
void Dataset::next() { moveBy(1); }

void Dataset::moveBy(int delta) {
    checkActive();
    session_->run([&] {
        touch();
        finishPending();
        const int n = storedCount();
        if (n == 0) {
            bof_ = eof_ = true;
            return;
        }
        if (delta == 0) return;
        const long long target = static_cast<long long>(current_) + delta;
        bof_ = target < 0;
        eof_ = target >= n;
        setCurrent(static_cast<int>(std::clamp<long long>(target, 0, n - 1)));
    });
}

void Dataset::moveTo(int row) {
    checkActive();
    session_->run([&] {
        touch();
        if (editing() && row == current_) return;
        const int s = storedIndexOf(row);
        const bool stored = s >= 0 && s < storedCount();
        const std::int64_t tag = stored ? rowTag(s) : 0;
        finishPending();
        // Finishing may have written or dropped a new row before the target,
        // so the target is found again by its tag.
        int target = stored ? findTag(tag, s) : s;
        if (target < 0) target = s;
        setCurrent(target);
        bof_ = eof_ = storedCount() == 0;
    });
}

void Dataset::refresh() {
    checkActive();
    session_->run([&] {
        touch();
        finishPending();
        const bool had = current_ >= 0 && current_ < storedCount();
        const std::int64_t tag = had ? rowTag(current_) : 0;
        const int old = current_;
        doRefresh();
        int target = had ? findTag(tag, old) : 0;
        if (target < 0) target = old;
        const int n = storedCount();
        current_ = n == 0 ? -1 : std::clamp(target, 0, n - 1);
        loadCurrent();
        bof_ = eof_ = n == 0;
        notify(Event::DataSetChanged);
    });
}

// --- editing ---

void Dataset::insert() { startRow(false); }

void Dataset::append() { startRow(true); }

void Dataset::startRow(bool atEnd) {
    checkActive();
    checkCanModify();
    session_->run([&] {
        touch();
        doPrepareRow();
        finishPending();
        insertFrom_ = current_;
        current_ = atEnd || current_ < 0 ? storedCount() : current_;
        if (current_ < 0) current_ = 0;
        state_ = State::Insert;
        modified_ = false;
        buffer_.assign(fields_.size(), store::Value());
        bof_ = eof_ = false;
        doInitRow();
        notify(Event::StateChanged);
        notify(Event::DataSetChanged);
        if (afterInsert) afterInsert(*this);
    });
}

void Dataset::edit() {
    checkActive();
    if (editing()) return;
    checkCanModify();
    session_->run([&] {
        touch();
        if (storedCount() == 0) {
            insert();
            return;
        }
        notify(Event::CheckBrowseMode);
        // A detail's handler may have put this row into edit (and written it).
        if (editing()) return;
        const std::vector<store::Value> old = buffer_;
        doEdit();
        if (buffer_ != old) notify(Event::DataSetChanged);
        if (beforeEdit) beforeEdit(*this);
        if (editing()) return;
        state_ = State::Edit;
        modified_ = false;
        notify(Event::StateChanged);
    });
}

void Dataset::post() {
    checkActive();
    if (!editing()) return;
    // Controls write what the user typed while it still counts as the user's.
    notify(Event::UpdateRecord);
    session_->run([&] {
        if (!editing()) return;
        touch();
        notify(Event::CheckBrowseMode);
        // A detail's post may have written this row already from a handler.
        if (!editing()) return;
        if (beforePost) beforePost(*this);
        if (!editing()) return;
        doPost();
        state_ = State::Browse;
        modified_ = false;
        insertFrom_ = -1;
        notify(Event::StateChanged);
        notify(Event::DataSetChanged);
        if (afterPost) afterPost(*this);
    });
}

void Dataset::cancel() {
    if (!editing()) return;
    session_->run([&] {
        touch();
        notify(Event::CheckBrowseMode);
        // A detail's post may have written this row from a handler: nothing left to drop.
        if (!editing()) return;
        if (state_ == State::Insert) current_ = insertFrom_;
        state_ = State::Browse;
        modified_ = false;
        insertFrom_ = -1;
        const int n = storedCount();
        current_ = n == 0 ? -1 : std::clamp(current_, 0, n - 1);
        loadCurrent();
        notify(Event::StateChanged);
        notify(Event::DataSetChanged);
    });
}

void Dataset::remove() {
    checkActive();
    checkCanModify();
    session_->run([&] {
        touch();
        if (state_ == State::Insert) {
            cancel();
            return;
        }
        if (storedCount() == 0) throw store::Error("Cannot perform this operation on an empty dataset");
        notify(Event::CheckBrowseMode);
        const bool wasEditing = editing();
        doRemove();
        state_ = State::Browse;
        modified_ = false;
        const int n = storedCount();
        current_ = n == 0 ? -1 : std::clamp(current_, 0, n - 1);
        loadCurrent();
        bof_ = eof_ = n == 0;
        if (wasEditing) notify(Event::StateChanged);
        notify(Event::DataSetChanged);
    });
}

void Dataset::updateRecord() { notify(Event::UpdateRecord); }

void Dataset::checkBrowseMode() {
    if (!active()) return;
    session_->run([&] {
        touch();
        finishPending();
    });
}

// --- data sources and the buffer ---

void Dataset::addDataSource(DataSource* ds) {
    if (ds && std::find(sources_.begin(), sources_.end(), ds) == sources_.end()) sources_.push_back(ds);
}

void Dataset::removeDataSource(DataSource* ds) { std::erase(sources_, ds); }

void Dataset::notify(Event ev, const Field* field) {
    // A listener may add or drop data sources while it runs.
    const std::vector<DataSource*> sources = sources_;
    for (DataSource* ds : sources)
        if (std::find(sources_.begin(), sources_.end(), ds) != sources_.end()) ds->dispatch(ev, field);
}

const store::Value& Dataset::bufferValue(int fieldIndex) const {
    static const store::Value kEmpty;
    if (fieldIndex < 0 || fieldIndex >= static_cast<int>(buffer_.size())) return kEmpty;
    return buffer_[static_cast<std::size_t>(fieldIndex)];
}

void Dataset::setBufferValue(int fieldIndex, const store::Value& v, bool countsAsChange) {
    if (fieldIndex < 0 || fieldIndex >= static_cast<int>(fields_.size())) return;
    touch();
    if (buffer_.size() < fields_.size()) buffer_.resize(fields_.size());
    buffer_[static_cast<std::size_t>(fieldIndex)] = v;
    if (countsAsChange) modified_ = true;
    notify(Event::FieldChanged, fields_[static_cast<std::size_t>(fieldIndex)].get());
}

}  // namespace data
