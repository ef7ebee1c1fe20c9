#include "platform/data/table.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/data/datasource.h"
#include "platform/data/session.h"
#include "platform/text/text.h"

namespace data {

namespace {

using Keys = std::vector<std::int64_t>;

// Rows kept in memory at most (rows may carry pictures); past it the cache
// starts afresh.
constexpr std::size_t kCacheLimit = 256;
// Rows read around a missing one when no control told how many it shows: a
// grid paints the neighbours next.
constexpr int kReadBehind = 8;
constexpr int kReadAhead = 56;
// Rows read at a time while a filter is applied.
constexpr std::size_t kFilterBatch = 256;

bool isTextKind(store::Kind k) { return k == store::Kind::Text || k == store::Kind::Memo; }

// The order of values in an index, as the store sorts them: empty first,
// then numbers, then texts by their bytes, then bytes.
int compareValues(const store::Value& a, const store::Value& b) {
    auto rank = [](const store::Value& v) {
        if (v.isNull()) return 0;
        if (v.isInt() || v.isFloat()) return 1;
        if (v.isText()) return 2;
        return 3;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 1: {
            const double x = a.isInt() ? static_cast<double>(a.asInt()) : a.asFloat();
            const double y = b.isInt() ? static_cast<double>(b.asInt()) : b.asFloat();
            if (a.isInt() && b.isInt()) return a.asInt() < b.asInt() ? -1 : a.asInt() > b.asInt() ? 1 : 0;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case 2: return text::compareOrdinal(a.asText(), b.asText());
        case 3: {
            const auto& x = a.asBlob();
            const auto& y = b.asBlob();
            return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()) ? -1 : x == y ? 0 : 1;
        }
        default: return 0;
    }
}

}  // namespace

// The filter's condition: a predicate read row by row, or a field value the
// store selects.
struct Table::Condition {
    RowFilter predicate;
    std::optional<store::RowSelection::FieldValue> equals;
    bool any() const { return predicate || equals; }
};

struct Table::Impl {
    std::shared_ptr<const Keys> keys = std::make_shared<const Keys>();
    std::optional<store::Value> range;  // the range in force while linked
    store::Row originals;               // the row as read when its edit began
    Condition filter;
    DataSource::Subscription masterSub;
    std::unordered_map<std::int64_t, store::Row> cache;

    // Keys in ascending order (the table's own order, most often) are
    // found by bisection instead of a walk through a million of them.
    mutable std::optional<bool> ascending;
    // Keys in another order (another index's) are found through their
    // positions, listed by key from the least one: row keys lie close
    // together, so this takes about four bytes a key. Built on first need,
    // dropped when the keys change; empty when the list is short or its
    // keys lie too far apart (then the list is walked).
    mutable std::optional<std::vector<std::int32_t>> positions;
    mutable std::int64_t leastKey = 0;

    // When the shown keys were read: the store's data version asked just
    // before, and how often this program had written the table. Rows read
    // since are in the cache. Unknown after anything else set the keys.
    struct Mark {
        std::uint64_t version = 0;
        std::uint64_t writes = 0;
        bool operator==(const Mark&) const = default;
    };
    std::optional<Mark> readAt;
    std::optional<Mark> lastRead;  // of the last readKeys
    // This table wrote a row since its keys were read: the row is in the
    // cache as written, but a new or changed row stands where it was
    // written, not yet where the index puts it.
    bool ownWrites = false;
    // The row last read inside a write transaction, and the transaction
    // and the count of this program's writes to the table then: read
    // again in the same transaction with no write since, it is the same.
    struct FreshRow {
        std::int64_t key = 0;
        std::uint64_t transaction = 0;
        std::uint64_t writes = 0;
    };
    std::optional<FreshRow> fresh;

    void keysChanged() {
        ascending.reset();
        positions.reset();
    }
    void setKeys(std::shared_ptr<const Keys> k) {
        keys = std::move(k);
        keysChanged();
        readAt.reset();
        ownWrites = false;
    }
    // Keys just read by readKeys.
    void setReadKeys(std::shared_ptr<const Keys> k) {
        setKeys(std::move(k));
        readAt = lastRead;
    }
    // The shown keys are shared with snapshots: change a copy of your own.
    Keys& ownKeys() {
        if (keys.use_count() != 1) keys = std::make_shared<const Keys>(*keys);
        keysChanged();
        return const_cast<Keys&>(*keys);
    }
    int positionOf(std::int64_t key) const;
};

int Table::Impl::positionOf(std::int64_t key) const {
    const Keys& k = *keys;
    if (!positions) {
        positions.emplace();
        // A short list is walked as fast as it is listed.
        constexpr std::size_t kListFrom = 4096;
        if (k.size() >= kListFrom && k.size() < static_cast<std::size_t>(INT32_MAX)) {
            const auto [least, most] = std::minmax_element(k.begin(), k.end());
            const std::uint64_t span = static_cast<std::uint64_t>(*most) - static_cast<std::uint64_t>(*least);
            if (span < 4 * static_cast<std::uint64_t>(k.size())) {
                leastKey = *least;
                positions->assign(static_cast<std::size_t>(span) + 1, -1);
                for (std::size_t i = 0; i < k.size(); ++i)
                    (*positions)[static_cast<std::uint64_t>(k[i]) - static_cast<std::uint64_t>(leastKey)] =
                        static_cast<std::int32_t>(i);
            }
        }
    }
    if (positions->empty()) {
        auto it = std::find(k.begin(), k.end(), key);
        return it == k.end() ? -1 : static_cast<int>(it - k.begin());
    }
    if (key < leastKey) return -1;
    const std::uint64_t at = static_cast<std::uint64_t>(key) - static_cast<std::uint64_t>(leastKey);
    return at < positions->size() ? (*positions)[static_cast<std::size_t>(at)] : -1;
}

Table::Table(Session& session, store::TableDecl decl)
    : Dataset(session), decl_(std::move(decl)), impl_(std::make_unique<Impl>()) {
    for (std::size_t i = 0; i < decl_.fields.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), decl_.fields[i]));
    buffer_.assign(fields_.size(), store::Value());
}

Table::~Table() {
    // The data sources hear of it while this is still a whole table.
    releaseSources();
}

// --- configuration ---

void Table::setIndexName(const std::string& name) {
    if (text::equalsIgnoreCase(name, indexName_)) return;
    if (!active()) {
        indexName_ = name;
        return;
    }
    session_->run([&] {
        touch();
        finishPending();
        const std::optional<std::int64_t> key = currentKey();
        const std::string old = indexName_;
        indexName_ = name;
        try {
            impl_->setReadKeys(readKeys(impl_->range));
        } catch (...) {
            indexName_ = old;
            throw;
        }
        impl_->cache.clear();
        showRows(key);
    });
}

void Table::setMasterFields(const std::string& masterField) {
    masterField_ = masterField;
    if (active() && linked()) follow();
}

void Table::setMasterSource(DataSource* source) {
    if (source == master_) return;
    if (!active()) {
        subscribeTo(source);
        return;
    }
    session_->run([&] {
        touch();
        finishPending();
        const std::optional<std::int64_t> key = currentKey();
        DataSource* old = master_;
        master_ = source;
        std::optional<store::Value> range;
        std::shared_ptr<const Keys> keys;
        try {
            if (linked()) range = rangeFromMaster();
            keys = readKeys(range);
        } catch (...) {
            master_ = old;
            throw;
        }
        master_ = old;
        subscribeTo(source);
        impl_->range = std::move(range);
        impl_->setReadKeys(std::move(keys));
        impl_->cache.clear();
        // Detached: every row, the current one kept. Attached: the master's
        // rows from the first.
        showRows(source ? std::nullopt : key);
    });
}

void Table::subscribeTo(DataSource* source) {
    impl_->masterSub.reset();
    master_ = source;
    if (source) impl_->masterSub = source->subscribe([this](Event ev, const Field* f) { onMasterEvent(ev, f); });
}

void Table::setFilter(RowFilter filter) {
    Condition condition{std::move(filter), std::nullopt};
    if (!active() || !filtered_) {
        impl_->filter = std::move(condition);
        return;
    }
    applyFilter(std::move(condition), true);
}

void Table::setFilter(const FieldEquals& equals) {
    const Field& field = fieldByName(equals.field);
    Condition condition{nullptr, store::RowSelection::FieldValue{field.index(), field.normalise(equals.value)}};
    if (!active() || !filtered_) {
        impl_->filter = std::move(condition);
        return;
    }
    applyFilter(std::move(condition), true);
}

void Table::setFiltered(bool on) {
    if (on == filtered_) return;
    if (!active()) {
        filtered_ = on;
        return;
    }
    applyFilter(impl_->filter, on);
}

void Table::applyFilter(Condition filter, bool on) {
    session_->run([&] {
        touch();
        finishPending();
        Condition oldFilter = impl_->filter;
        const bool oldOn = filtered_;
        impl_->filter = std::move(filter);
        filtered_ = on;
        try {
            impl_->setReadKeys(readKeys(impl_->range));
        } catch (...) {
            impl_->filter = std::move(oldFilter);
            filtered_ = oldOn;
            throw;
        }
        impl_->cache.clear();
        showRows(std::nullopt);
    });
}

std::optional<std::int64_t> Table::currentKey() const {
    if (!active() || state_ == State::Insert || current_ < 0 ||
        current_ >= static_cast<int>(impl_->keys->size()))
        return std::nullopt;
    return (*impl_->keys)[static_cast<std::size_t>(current_)];
}

void Table::addCheckedTogether(const std::vector<std::string>& fieldNames) {
    std::vector<int> group;
    for (const std::string& name : fieldNames) group.push_back(fieldByName(name).index());
    checkedTogether_.push_back(std::move(group));
}

std::vector<int> Table::checkedWith(const std::vector<int>& changed) const {
    std::vector<int> also;
    for (const auto& group : checkedTogether_) {
        const bool touched = std::any_of(group.begin(), group.end(), [&](int f) {
            return std::find(changed.begin(), changed.end(), f) != changed.end();
        });
        if (!touched) continue;
        for (int f : group)
            if (std::find(changed.begin(), changed.end(), f) == changed.end() &&
                std::find(also.begin(), also.end(), f) == also.end())
                also.push_back(f);
    }
    return also;
}

void Table::takeStoredValues() {
    checkActive();
    if (state_ == State::Insert || current_ < 0 || current_ >= storedCount()) return;
    session_->run([&] {
        touch();
        session_->beginWrite();
        const std::int64_t key = (*impl_->keys)[static_cast<std::size_t>(current_)];
        std::optional<store::Row> row = storedNow(key);
        if (!row) return;
        store::Row now = std::move(*row);
        const bool inEdit = state_ == State::Edit;
        store::Row& originals = impl_->originals;
        if (inEdit && originals.size() != buffer_.size()) return;
        std::vector<int> moved;
        for (std::size_t i = 0; i < buffer_.size() && i < now.size(); ++i) {
            if (inEdit) {
                if (!(buffer_[i] == originals[i])) continue;  // the edit's own change
                originals[i] = now[i];
            }
            if (buffer_[i] == now[i]) continue;
            buffer_[i] = now[i];
            moved.push_back(static_cast<int>(i));
        }
        for (int i : moved) notify(Event::FieldChanged, fields_[static_cast<std::size_t>(i)].get());
    });
}

// --- the link ---

bool Table::linked() const { return master_ != nullptr && !masterField_.empty(); }

int Table::linkField() const {
    const store::IndexDecl* idx = decl_.findIndex(indexName_);
    if (!idx || idx->fields.empty())
        throw store::Error("Table '" + decl_.fileName + "' needs an index whose first field is its link field");
    const int f = decl_.fieldIndex(idx->fields.front());
    if (f < 0) throw store::Error("Field '" + idx->fields.front() + "' not found");
    return f;
}

store::Value Table::rangeFromMaster() const {
    Dataset* m = master_ ? master_->dataset() : nullptr;
    const int f = linkField();
    // A master without a saved current row has no key yet: the empty value.
    if (!m || !m->active() || m->state() == State::Insert || m->recordCount() == 0) return {};
    store::Value v = m->fieldByName(masterField_).value();
    try {
        v = fields_[static_cast<std::size_t>(f)]->normalise(v);
    } catch (const store::Error&) {
        // A key the link field cannot hold matches no row as it is.
    }
    return v;
}

void Table::onMasterEvent(Event ev, const Field* field) {
    DataSource* src = master_;
    if (!src) return;
    if (src->destroying()) {
        impl_->masterSub.reset();
        master_ = nullptr;
        return;
    }
    if (session_->restoring() || !active() || !linked()) return;
    if (!src->dataset()) {
        // The master is going away (the program ends): a pending row is dropped.
        cancel();
        return;
    }
    switch (ev) {
        case Event::CheckBrowseMode: checkBrowseMode(); break;
        case Event::ActiveChanged:
        case Event::DataSetChanged:
        case Event::RecordMoved: follow(); break;
        case Event::FieldChanged:
            if (field && text::equalsIgnoreCase(field->name(), masterField_)) follow();
            break;
        default: break;
    }
}

void Table::follow() {
    if (!active()) return;
    session_->run([&] {
        touch();
        finishPending();
        store::Value range = rangeFromMaster();
        const bool same = impl_->range && *impl_->range == range;
        if (same && showsStoredRows()) return;
        const std::optional<std::int64_t> key = same ? currentKey() : std::nullopt;
        // A list filtered by a predicate reads rows to choose its keys, and
        // one that showed more than its first read and follows the same
        // range keeps its current row, maybe far down: both read their keys
        // first, then the rows around the current one. Any other list reads
        // its keys with the rows of its first read (all of a short list).
        const std::size_t first = firstRead();
        store::Database::SelectedRows read;
        if ((filtered_ && impl_->filter.predicate) || (same && impl_->keys->size() > first)) {
            impl_->setReadKeys(readKeys(range));
        } else {
            read = session_->db().readSelected(decl_, selectionToRead(range), first);
            impl_->setReadKeys(std::make_shared<const Keys>(std::move(read.keys)));
        }
        impl_->range = std::move(range);
        impl_->cache.clear();
        const Keys& keys = *impl_->keys;
        for (std::size_t i = 0; i < read.rows.size() && i < keys.size(); ++i)
            impl_->cache.emplace(keys[i], std::move(read.rows[i]));
        showRows(key);
    });
}

// Following the same range again is how a detail shows the rows another
// copy wrote. Inside a write transaction no other copy commits; when
// nothing was committed since the keys were read and nothing of this
// program but this table wrote the table, the keys and the cached rows are
// the stored ones. This table's own writes are in the cache as written:
// only the keys are read again, for the order the index gives them.
bool Table::showsStoredRows() {
    if (!impl_->readAt || session_->db().transactionDepth() == 0) return false;
    if (impl_->readAt->writes != session_->writesTo(decl_.sqlName())) return false;
    const std::uint64_t version = session_->db().dataVersion();
    if (version == 0 || version != impl_->readAt->version) return false;
    const std::optional<std::int64_t> key = currentKey();
    if (impl_->ownWrites) {
        KeyList keys = readKeys(impl_->range);
        if (*keys != *impl_->keys) impl_->setReadKeys(std::move(keys));
        impl_->ownWrites = false;
    }
    showRows(key);
    return true;
}

void Table::showRows(std::optional<std::int64_t> keepKey) {
    const int n = storedCount();
    int target = keepKey ? findTag(*keepKey, current_) : 0;
    if (target < 0) target = 0;
    current_ = n == 0 ? -1 : std::clamp(target, 0, n - 1);
    loadCurrent();
    bof_ = current_ <= 0;
    eof_ = n == 0;
    notify(Event::DataSetChanged);
}

store::RowSelection Table::selectionToRead(const std::optional<store::Value>& range) {
    store::RowSelection sel;
    sel.indexName = indexName_;
    sel.rangeValue = range;
    if (filtered_) sel.equals = impl_->filter.equals;
    // Only a detail follows the same range again. Asked before the keys
    // are read: a commit in between makes the mark older than the keys,
    // never newer.
    impl_->lastRead.reset();
    if (linked()) {
        const std::uint64_t version = session_->db().dataVersion();
        if (version != 0) impl_->lastRead = Impl::Mark{version, session_->writesTo(decl_.sqlName())};
    }
    return sel;
}

Table::KeyList Table::readKeys(const std::optional<store::Value>& range) {
    const store::RowSelection sel = selectionToRead(range);
    Keys keys = session_->db().keys(decl_, sel);
    if (filtered_ && impl_->filter.predicate) {
        Keys shown;
        for (std::size_t start = 0; start < keys.size(); start += kFilterBatch) {
            const Keys batch(keys.begin() + static_cast<std::ptrdiff_t>(start),
                             keys.begin() + static_cast<std::ptrdiff_t>(std::min(start + kFilterBatch, keys.size())));
            for (auto& [key, row] : session_->db().readRows(decl_, batch))
                if (impl_->filter.predicate(row)) shown.push_back(key);
        }
        keys.swap(shown);
    }
    return std::make_shared<const Keys>(std::move(keys));
}

// --- rows ---

int Table::storedCount() const { return static_cast<int>(impl_->keys->size()); }

// About a screen before and two after, for the rows a grid paints next.
int Table::readBehind() const {
    const int screen = rowsInView();
    return screen > 0 ? screen / 2 + 1 : kReadBehind;
}

int Table::readAhead() const {
    const int screen = rowsInView();
    return screen > 0 ? 2 * screen + 2 : kReadAhead;
}

// A list's rows from its first one, as its first read takes them. A list no
// longer than that is read whole with its keys, in one statement: no row is
// read that the key-then-rows reading would not read, and the cache holds
// them all.
std::size_t Table::firstRead() const {
    return std::min(static_cast<std::size_t>(readAhead()), kCacheLimit);
}

const store::Row& Table::storedRow(int storedIndex) {
    const Keys& keys = *impl_->keys;
    const std::int64_t key = keys[static_cast<std::size_t>(storedIndex)];
    auto& cache = impl_->cache;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() > kCacheLimit) cache.clear();
    const int n = static_cast<int>(keys.size());
    const int behind = readBehind();
    const int ahead = readAhead();
    Keys wanted;
    for (int i = std::max(0, storedIndex - behind); i < std::min(n, storedIndex + ahead); ++i)
        if (!cache.count(keys[static_cast<std::size_t>(i)])) wanted.push_back(keys[static_cast<std::size_t>(i)]);
    for (auto& [k, row] : session_->db().readRows(decl_, wanted)) cache[k] = std::move(row);
    // A row another copy deleted since the keys were read shows empty.
    auto [it, _] = cache.try_emplace(key, store::Row(decl_.fields.size()));
    return it->second;
}

std::int64_t Table::rowTag(int storedIndex) const { return (*impl_->keys)[static_cast<std::size_t>(storedIndex)]; }

int Table::findTag(std::int64_t tag, int hint) const {
    const Keys& keys = *impl_->keys;
    const int n = static_cast<int>(keys.size());
    for (int i : {hint, hint + 1, hint - 1})
        if (i >= 0 && i < n && keys[static_cast<std::size_t>(i)] == tag) return i;
    if (!impl_->ascending) impl_->ascending = std::is_sorted(keys.begin(), keys.end());
    if (*impl_->ascending) {
        auto it = std::lower_bound(keys.begin(), keys.end(), tag);
        return it == keys.end() || *it != tag ? -1 : static_cast<int>(it - keys.begin());
    }
    return impl_->positionOf(tag);
}

// --- the dataset's steps ---

void Table::doOpen() {
    store::Database& db = session_->db();
    db.checkTable(decl_);
    db.addSpeedIndexes(decl_);
    if (!indexName_.empty() && !decl_.findIndex(indexName_))
        throw store::Error("Index '" + indexName_ + "' not found on table '" + decl_.fileName + "'");
    std::optional<store::Value> range;
    if (linked()) range = rangeFromMaster();
    impl_->setReadKeys(readKeys(range));
    impl_->range = std::move(range);
    impl_->cache.clear();
    impl_->originals.clear();
}

void Table::doClose() {
    impl_->setKeys(std::make_shared<const Keys>());
    impl_->range.reset();
    impl_->cache.clear();
    impl_->originals.clear();
}

void Table::doPrepareRow() {
    // A new master row has no key until it is written: a detail row started
    // under it would keep an empty link field and belong to no master once
    // written. The master's row is finished as a leave finishes it (written
    // when changed, dropped otherwise); the master's events then move this
    // table to the range of the master's row that is current afterwards.
    if (!linked()) return;
    Dataset* m = master_->dataset();
    if (m && m->state() == State::Insert) m->checkBrowseMode();
}

void Table::doInitRow() {
    impl_->originals.clear();
    // Written quietly: the new row is announced as a whole right after.
    if (linked()) buffer_[static_cast<std::size_t>(linkField())] = rangeFromMaster();
}

void Table::doEdit() {
    const std::int64_t key = (*impl_->keys)[static_cast<std::size_t>(current_)];
    std::optional<store::Row> row = storedNow(key);
    if (!row) throw store::Error("Record was deleted by another user.");
    store::Row now = std::move(*row);
    impl_->originals = now;
    buffer_ = std::move(now);
}

void Table::wroteOwnRow() {
    const std::uint64_t before = session_->writesTo(decl_.sqlName());
    session_->wrote(decl_.sqlName());
    // The row as written is in the cache; what other writes to the table
    // there were since the keys were read, this table cannot know.
    if (impl_->readAt && impl_->readAt->writes == before) {
        impl_->readAt->writes = session_->writesTo(decl_.sqlName());
        impl_->ownWrites = true;
    } else {
        impl_->readAt.reset();
    }
}

// A rule's edit, its reading of the stored values and the booking's own
// reading each ask for the same row inside one write transaction, where no
// other copy writes: a row read there is read once, until this program
// writes the table again. Outside a write transaction it is always read.
std::optional<store::Row> Table::storedNow(std::int64_t key) {
    const std::uint64_t transaction = session_->writeTransaction();
    const std::uint64_t writes = session_->writesTo(decl_.sqlName());
    const auto& f = impl_->fresh;
    if (transaction != 0 && f && f->key == key && f->transaction == transaction && f->writes == writes)
        if (auto it = impl_->cache.find(key); it != impl_->cache.end()) return it->second;
    std::optional<store::Row> row = session_->db().readRow(decl_, key);
    impl_->fresh.reset();
    if (!row) return row;
    impl_->cache[key] = *row;
    if (transaction != 0) impl_->fresh = Impl::FreshRow{key, transaction, writes};
    return row;
}

void Table::doPost() {
    store::Database& db = session_->db();
    if (state_ == State::Insert) {
        session_->beginWrite();
        const std::int64_t key = db.insert(decl_, buffer_);
        if (const int ai = decl_.autoIncField(); ai >= 0) buffer_[static_cast<std::size_t>(ai)] = store::Value(key);
        Keys& keys = impl_->ownKeys();
        keys.insert(keys.begin() + std::clamp(current_, 0, static_cast<int>(keys.size())), key);
        impl_->cache[key] = buffer_;
        wroteOwnRow();
    } else {
        const std::int64_t key = (*impl_->keys)[static_cast<std::size_t>(current_)];
        std::vector<int> changed;
        for (std::size_t i = 0; i < buffer_.size(); ++i)
            if (i >= impl_->originals.size() || !(buffer_[i] == impl_->originals[i])) changed.push_back(static_cast<int>(i));
        if (!changed.empty()) {
            session_->beginWrite();
            db.update(decl_, key, changed, buffer_, impl_->originals, checkedWith(changed));
            wroteOwnRow();
        }
        impl_->cache[key] = buffer_;
    }
    impl_->originals.clear();
}

void Table::doRemove() {
    const std::int64_t key = (*impl_->keys)[static_cast<std::size_t>(current_)];
    session_->beginWrite();
    session_->db().remove(decl_, key);
    Keys& keys = impl_->ownKeys();
    keys.erase(keys.begin() + current_);
    impl_->cache.erase(key);
    wroteOwnRow();
    impl_->originals.clear();
}

void Table::doRefresh() {
    impl_->setReadKeys(readKeys(impl_->range));
    impl_->cache.clear();
}

// --- locate ---

bool Table::locateText(const std::string& fieldName, const std::string& text, LocateOptions opts) {
    return locate(fieldName, store::Value(text), opts);
}

bool Table::locate(const std::string& fieldName, const store::Value& value, LocateOptions opts) {
    checkActive();
    bool found = false;
    session_->run([&] {
        touch();
        const Field& field = fieldByName(fieldName);
        const bool textual = isTextKind(field.kind());
        // The key is checked before anything moves or is written.
        store::Value key;
        if (textual && value.isText())
            key = value.asText().empty() && !opts.partialKey ? store::Value() : value;
        else if (value.isText())
            key = field.parse(value.asText());
        else
            key = field.normalise(value);
        finishPending();
        const std::optional<std::int64_t> hit =
            findKey(field.index(), key, textual && opts.partialKey, textual && opts.caseInsensitive);
        if (!hit) return;
        const int row = findTag(*hit, current_);
        if (row < 0) return;
        setCurrent(row);
        found = true;
    });
    return found;
}

std::optional<std::int64_t> Table::findKey(int fieldIndex, const store::Value& key, bool partial,
                                           bool caseInsensitive) {
    const std::string& name = decl_.fields[static_cast<std::size_t>(fieldIndex)].name;
    const store::IndexDecl* keyIndex = nullptr;
    for (const auto& idx : decl_.indexes)
        if (!idx.fields.empty() && text::equalsIgnoreCase(idx.fields.front(), name)) {
            keyIndex = &idx;
            break;
        }
    const bool ranged = impl_->range.has_value();
    const Keys& keys = *impl_->keys;
    if (partial && key.isText() && key.asText().empty()) {
        // Every row begins with the empty text: the first shown in the key's order.
        if (keys.empty()) return std::nullopt;
        if (!keyIndex) return keys.front();
        store::RowSelection sel;
        sel.indexName = keyIndex->name;
        const Keys ordered = session_->db().keys(decl_, sel);
        if (!ranged && !filtered_) return ordered.empty() ? std::nullopt : std::optional(ordered.front());
        const std::unordered_set<std::int64_t> shown(keys.begin(), keys.end());
        for (std::int64_t k : ordered)
            if (shown.count(k)) return k;
        return std::nullopt;
    }
    // The store finds the row itself when it can see the same rows in the
    // same order: no filter, and no range over another index.
    const bool byStore = !filtered_ && (!ranged || !keyIndex || text::equalsIgnoreCase(keyIndex->name, indexName_));
    if (byStore) {
        store::RowSelection sel;
        sel.indexName = ranged ? indexName_ : (keyIndex ? keyIndex->name : indexName_);
        sel.rangeValue = impl_->range;
        const auto hit = session_->db().locate(decl_, sel, store::Database::Match{fieldIndex, key, partial, caseInsensitive});
        if (!hit || findTag(*hit, current_) >= 0) return hit;
        // A row added by another copy since the keys were read: look among the rows shown.
    }
    auto matches = [&](const store::Value& v) {
        if (key.isNull()) return v.isNull();
        if (!key.isText()) return compareValues(v, key) == 0 && !v.isNull();
        if (!v.isText()) return false;
        std::string a = v.asText(), b = key.asText();
        if (caseInsensitive) {
            a = text::asciiLower(a);
            b = text::asciiLower(b);
        }
        return partial ? a.compare(0, b.size(), b) == 0 : a == b;
    };
    std::vector<int> order;  // the key index's fields, for the order among matches
    if (keyIndex)
        for (const auto& f : keyIndex->fields) order.push_back(decl_.fieldIndex(f));
    std::optional<std::int64_t> best;
    store::Row bestRow;
    for (std::size_t start = 0; start < keys.size(); start += kFilterBatch) {
        const Keys batch(keys.begin() + static_cast<std::ptrdiff_t>(start),
                         keys.begin() + static_cast<std::ptrdiff_t>(std::min(start + kFilterBatch, keys.size())));
        for (auto& [k, row] : session_->db().readRows(decl_, batch)) {
            if (!matches(row[static_cast<std::size_t>(fieldIndex)])) continue;
            if (!keyIndex) return k;  // the first in the shown order
            bool better = !best;
            if (best) {
                int c = 0;
                for (int f : order) {
                    if (f < 0) continue;
                    c = compareValues(row[static_cast<std::size_t>(f)], bestRow[static_cast<std::size_t>(f)]);
                    if (c != 0) break;
                }
                better = c < 0 || (c == 0 && k < *best);
            }
            if (better) {
                best = k;
                bestRow = std::move(row);
            }
        }
    }
    return best;
}

// --- snapshots ---

std::function<void()> Table::saveOwnState() {
    return [this, keys = impl_->keys, range = impl_->range, originals = impl_->originals,
            filtered = filtered_] {
        impl_->setKeys(keys);
        impl_->range = range;
        impl_->originals = originals;
        filtered_ = filtered;
        // The store went back too: whatever was read during the operation may be gone.
        impl_->cache.clear();
        impl_->readAt.reset();
        impl_->fresh.reset();
    };
}

}  // namespace data
