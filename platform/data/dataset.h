// The dataset model both programs are built on: a current row, a state, typed
// fields by name and the operations and events the rules rely on.
//
// Event order (the rules depend on it):
//  - insert/append: a detail whose master holds a new row not yet written
//    has the master finish it first (posted when modified, cancelled
//    otherwise), so that the new detail row takes a stored key; then the
//    pending row of this table is finished, details finish theirs, the table enters
//    Insert, a link fills its link field (not a change), then afterInsert
//    runs; what it writes counts as a change.
//  - edit: nothing at all in Edit or Insert; on an empty dataset it inserts
//    instead. Otherwise details finish their pending rows, the row is read
//    again from the store (gone: an error, no edit), beforeEdit runs, then the
//    state is Edit.
//  - post: controls write their pending editor text (Event::UpdateRecord),
//    details finish their pending rows (which may post this table again from
//    a handler: then the outer post has nothing left to do), beforePost runs,
//    the row is written, the state is Browse, then afterPost runs.
//  - cancel: details finish their pending rows; then, if still pending, the
//    row's values are dropped. In browse, post and cancel do nothing.
//  - close: details finish their pending rows; this dataset's own pending
//    row is dropped. A dataset that is destroyed finishes nothing: its
//    details drop their pending rows.
//  - a move, locate, refresh or filter switch first finishes the pending row
//    of this dataset and of its details.
// Every public operation runs as one Session operation (one transaction).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/field.h"
#include "platform/store/database.h"

namespace data {

class Session;
class DataSource;

enum class State { Inactive, Browse, Edit, Insert };

// What a dataset tells its data sources (and through them controls and
// detail tables).
enum class Event {
    ActiveChanged,    // opened or closed
    StateChanged,     // browse, edit, insert
    RecordMoved,      // another row is current; the shown rows are the same
    DataSetChanged,   // the shown rows changed (open, refresh, filter, range, post, delete, insert)
    FieldChanged,     // a field of the current row changed (the field is passed)
    CheckBrowseMode,  // about to leave, write or drop the current row: details finish theirs
    UpdateRecord,     // about to post: controls write their pending edits into the fields
};

using Handler = std::function<void(Dataset&)>;

class Dataset {
public:
    explicit Dataset(Session& session);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    Session& session() const { return *session_; }

    // --- state ---
    State state() const { return state_; }
    bool active() const { return state_ != State::Inactive; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }
    bool modified() const { return modified_; }
    virtual bool canModify() const = 0;

    void open();
    void close();  // drops a pending row
    void setActive(bool on) { on ? open() : close(); }

    // --- fields ---
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
    Field* findField(std::string_view name) const;  // letter case ignored
    Field& fieldByName(std::string_view name) const;  // store::Error "Field 'x' not found"

    // --- rows ---
    // Rows shown, counting a pending new row.
    int rowCount() const;
    // Stored rows shown (a pending new row not counted).
    int recordCount() const;
    bool isEmpty() const { return rowCount() == 0; }
    // Position of the current row among rowCount() rows, -1 when there is none.
    int currentRow() const { return current_; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    // A shown row's value without moving to it (grids). The current row
    // returns the buffer (the user's pending values).
    store::Value valueAt(int row, int fieldIndex);
    // How many rows a control shows of this dataset at a time (0: none any
    // more). Rows are then read from the store about a screen of the
    // tallest such control around the one asked for, instead of a guess
    // made for tall grids; 0 when no control told.
    void setRowsInView(const void* control, int rows);
    int rowsInView() const;

    // --- operations ---
    void first();
    void prior();
    void next();
    void last();
    void moveBy(int delta);
    void moveTo(int row);
    void refresh();
    virtual void insert();
    virtual void append();
    virtual void edit();
    virtual void post();
    virtual void cancel();
    virtual void remove();
    // Posts a modified pending row, cancels an unmodified one; nothing in browse.
    void checkBrowseMode();
    // The controls write what is still in their editors into the fields, as
    // the first step of a post does (a window that closes asks for it before
    // it finishes anything). Not an operation of its own: what they write
    // belongs to the pending row.
    void updateRecord();

    // --- events (handlers of the program) ---
    Handler afterInsert, beforeEdit, beforePost, afterPost;

private:
    // --- for data sources, fields and the session only ---
    friend class DataSource;
    friend class Field;
    friend class Session;
    void addDataSource(DataSource* ds);
    void removeDataSource(DataSource* ds);
    const store::Value& bufferValue(int fieldIndex) const;
    void setBufferValue(int fieldIndex, const store::Value& v, bool countsAsChange = true);

    // Everything an operation may change of this dataset, taken before its
    // first change, so that a failed operation puts the dataset back.
    class Snapshot {
    public:
        void restore() const { restore_(); }

    private:
        friend class Dataset;
        explicit Snapshot(std::function<void()> restore) : restore_(std::move(restore)) {}
        std::function<void()> restore_;
    };
    Snapshot saveState();

protected:
    // Tells the data sources (and through them controls and detail tables).
    void notify(Event ev, const Field* field = nullptr);

    // --- what a concrete dataset supplies ---
    virtual void doOpen() = 0;   // read the shown rows; the base then moves to the first
    virtual void doClose() = 0;
    // Stored rows shown and the values of one of them (declaration order;
    // the reference holds until the next call).
    virtual int storedCount() const = 0;
    virtual const store::Row& storedRow(int storedIndex) = 0;
    // A stable name of a stored row that survives rows being added or
    // dropped around it (a key), and the row's position now (-1 when gone).
    virtual std::int64_t rowTag(int storedIndex) const { return storedIndex; }
    virtual int findTag(std::int64_t tag, int hint) const;
    // A new row is about to be started, inside its operation: what must be
    // written first (a master's new row) is written here.
    virtual void doPrepareRow() {}
    // A new row was started in the buffer: fill what the dataset fills.
    virtual void doInitRow() {}
    // Reads the current row again before an edit (its values and originals).
    virtual void doEdit() {}
    // Writes the pending row; a new row becomes a stored row at current_.
    virtual void doPost() = 0;
    virtual void doRemove() = 0;
    // Reads the shown rows again; the current row is kept where it still exists.
    virtual void doRefresh() = 0;

    // --- helpers for the operations ---
    void startRow(bool atEnd);        // insert (before the current row) or append
    void touch();                     // snapshot for the session before a change
    void finishPending();             // details finish, then this row posted or dropped
    void checkActive() const;
    void checkCanModify() const;
    void setCurrent(int storedIndex); // clamps, loads the buffer, tells RecordMoved on a change
    void loadCurrent();               // buffer from the current stored row (nulls when none)
    int storedIndexOf(int row) const; // a shown row's stored index (-1: the pending new row)
    void releaseSources();            // the dataset goes: its data sources forget it

    // What a concrete dataset keeps of its own in a snapshot: a function
    // that puts it back, run after the base state is back.
    virtual std::function<void()> saveOwnState() = 0;

    Session* session_;
    State state_ = State::Inactive;
    bool modified_ = false;
    int current_ = -1;
    bool bof_ = true, eof_ = true;
    int insertFrom_ = -1;  // current stored row before a new row was started
    std::vector<std::pair<const void*, int>> rowsInView_;  // by control
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<store::Value> buffer_;
    std::vector<DataSource*> sources_;
};

}  // namespace data
