// A dataset over one table of the store. It holds the ordered keys of the
// rows it shows and reads their values on demand (a small cache), so that
// opening, moving and locating stay fast on a store of a million rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/store/decl.h"

namespace data {

struct LocateOptions {
    bool partialKey = false;       // text field: match the beginning
    bool caseInsensitive = false;  // letter case respected unless asked
};

// A filter predicate over a stored row (values in declaration order).
using RowFilter = std::function<bool(const store::Row&)>;

// A filter condition the store answers itself, with an index on the field
// where there is one: the rows whose field holds `value` as the field reads
// it (a date compares as its day number; an empty value: the empty field).
struct FieldEquals {
    std::string field;
    store::Value value;
};

class Table : public Dataset {
public:
    Table(Session& session, store::TableDecl decl);
    ~Table() override;

    const store::TableDecl& decl() const { return decl_; }
    bool canModify() const override { return true; }

    // Order and link index (before open, or at run time: rows are read again).
    void setIndexName(const std::string& name);
    const std::string& indexName() const { return indexName_; }

    // Master and detail. setMasterSource(nullptr) detaches the link (the
    // pending row is finished first; every row shown in index order, the
    // current row kept); setting it back attaches it (pending row finished,
    // the master's rows shown from the first).
    void setMasterFields(const std::string& masterField);
    void setMasterSource(DataSource* source);
    DataSource* masterSource() const { return master_; }

    // Moves to the first matching row in the order of an index whose first
    // field is the key field (where the table has one), else in the current
    // order; only the rows shown. Returns false and stays when none matches.
    // Every text begins with the empty text: a partial empty key finds the
    // first row shown in that order.
    // A text value for a non-text field is converted as the field converts
    // text ("Invalid value for field '<label>'" when it cannot be).
    bool locate(const std::string& fieldName, const store::Value& value, LocateOptions opts = {});
    bool locateText(const std::string& fieldName, const std::string& text, LocateOptions opts = {});

    // Filter with its switch; switching (and changing the predicate while on)
    // finishes the pending row and moves to the first row shown.
    void setFilter(RowFilter filter);
    void setFilter(const FieldEquals& condition);
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // The key of the current stored row (nullopt for a pending new row or none).
    std::optional<std::int64_t> currentKey() const;

    // Fields that something else is reckoned from together (a booking from a
    // row's code, quantity, price and remark). A post that changes one of
    // them is refused with the conflict message when another copy changed
    // any of them since the edit began: two edits of one group are never
    // merged. Each call adds a group; letter case of the names is ignored.
    void addCheckedTogether(const std::vector<std::string>& fieldNames);

    // For a rule that reads the current row in order to write: starts the
    // operation's write transaction, so that nobody else writes until the
    // operation ends, and gives every field the pending edit has not changed
    // the value stored now (in browse every field). A field the edit changed
    // keeps its value and is still checked against what was read when the
    // edit began. Nothing for a new row, nor for a row that is gone (its
    // write reports that).
    void takeStoredValues();

protected:
    std::function<void()> saveOwnState() override;
    void doOpen() override;
    void doClose() override;
    int storedCount() const override;
    const store::Row& storedRow(int storedIndex) override;
    std::int64_t rowTag(int storedIndex) const override;
    int findTag(std::int64_t tag, int hint) const override;
    void doPrepareRow() override;
    void doInitRow() override;
    void doEdit() override;
    void doPost() override;
    void doRemove() override;
    void doRefresh() override;

private:
    struct Impl;
    using KeyList = std::shared_ptr<const std::vector<std::int64_t>>;

    bool linked() const;
    int linkField() const;  // the detail index's first field
    store::Value rangeFromMaster() const;
    void subscribeTo(DataSource* source);
    void onMasterEvent(Event ev, const Field* field);
    // Takes the range from the master again: the same range keeps the
    // current row, another one shows its first row.
    void follow();
    // Following the same range inside a write transaction: shows the rows
    // held when they are still the stored ones (false: nothing done, read them).
    bool showsStoredRows();
    // After this table wrote a row of its own (counted with the session).
    void wroteOwnRow();
    // The row of `key` as stored now (nullopt: gone), kept in the cache.
    std::optional<store::Row> storedNow(std::int64_t key);
    struct Condition;
    void applyFilter(Condition condition, bool on);
    // After the shown rows changed: stand on keepKey where it is shown, else first.
    void showRows(std::optional<std::int64_t> keepKey);
    // The rows shown for a range (asks the data version first, see readAt).
    store::RowSelection selectionToRead(const std::optional<store::Value>& range);
    KeyList readKeys(const std::optional<store::Value>& range);
    // Rows read around a missing one, before and after it, and from the
    // first row when a list is shown from its start.
    int readBehind() const;
    int readAhead() const;
    std::size_t firstRead() const;
    std::optional<std::int64_t> findKey(int fieldIndex, const store::Value& key, bool partial,
                                        bool caseInsensitive);

    // Indexes of the fields of a post's change that are checked with it.
    std::vector<int> checkedWith(const std::vector<int>& changed) const;

    store::TableDecl decl_;
    std::vector<std::vector<int>> checkedTogether_;
    std::string indexName_;
    std::string masterField_;
    DataSource* master_ = nullptr;
    bool filtered_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace data
