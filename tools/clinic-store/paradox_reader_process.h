// Reads Paradox tables in a child process and hands their contents to the
// importer over a pipe. pxlib is known to crash on some odd files; in a child
// such a crash ends only the child, and the importer, which alone writes,
// can throw its half-made store away and say which table was being read.
//
// The child first opens every table and sends their headers, then waits: the
// importer checks every header against the program's declaration and lets
// the child go on to the rows only when all of them fit. No row of a table
// whose header does not fit is ever parsed (pxlib may crash on a row whose
// field the header declares of another type or size).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/clinic-store/paradox_table.h"

namespace paradox {

struct SourceFiles {
    std::string db;  // the .DB file
    std::string mb;  // its .MB file, empty when there is none
};

struct Frame {
    enum Kind : unsigned char {
        Begin = 'B',    // the child starts on table `table` (opening or rows)
        Header = 'H',   // fields, recordCount, autoIncrement of `table`
        Row = 'R',      // values of record `recno`
        Refused = 'X',  // record `recno` cannot be read: `message`
        Failure = 'F',  // table `table` cannot be read at all: `message`
        Done = 'D',     // every table was read
    };
    Kind kind = Done;
    std::uint32_t table = 0;
    std::uint32_t recno = 0;
    std::vector<Field> fields;
    std::uint32_t recordCount = 0;
    std::int64_t autoIncrement = 0;
    std::vector<Value> values;
    std::string message;
};

// What the child sends frames through, and where it hears whether to go on.
class FrameWriter {
public:
    explicit FrameWriter(int fd, int control = -1) : fd_(fd), control_(control) {}
    void send(const Frame& f);
    void flush();
    // Sends what is buffered and waits until the importer lets the reading
    // go on. False when the importer refused (or has gone).
    bool awaitGoAhead();

private:
    int fd_;
    int control_;
    std::string buf_;
};

// The work of the child. The real one reads the tables with pxlib; a test
// may give another to show what happens when a reader dies.
using ReaderBody = std::function<void(const std::vector<SourceFiles>&, FrameWriter&)>;
void readTables(const std::vector<SourceFiles>& tables, FrameWriter& out);

class ReaderProcess {
public:
    ReaderProcess(std::vector<SourceFiles> tables, ReaderBody body = readTables);
    // Stops a child that is still running and waits for it.
    ~ReaderProcess();
    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // The next frame. Throws std::runtime_error saying how the child ended
    // when it ends before sending Done.
    Frame next();
    // Lets the child read the rows once every header was checked.
    void goAhead();

private:
    bool fill(std::size_t n);
    [[noreturn]] void childEnded();

    std::vector<SourceFiles> tables_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int control_ = -1;  // the importer's end of the go-ahead channel
    std::string buf_;
    std::size_t pos_ = 0;
    std::uint32_t current_ = 0;
    bool stalled_ = false;
};

}  // namespace paradox
