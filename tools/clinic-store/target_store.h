// The store a command fills with rows from elsewhere (copy, restore onto a
// server, generate): the program's store at a location, made there first
// when there is none yet.
#pragma once

#include <memory>
#include <string>

#include "platform/store/database.h"

namespace storetool {

class TargetStore {
public:
    // Opens the program's store at `location`, creating it first when the
    // location holds none (no store file in a data directory; none of the
    // program's tables on a server). A store whose tables differ from the
    // declaration is refused, as is one whose tables are there only in part.
    TargetStore(const store::ProgramDecl& decl, const std::string& location);
    // A store this made and that stayed empty (the command failed) is taken
    // away again when it is the embedded store's file; a server's empty
    // tables stay, and are the store the next attempt fills.
    ~TargetStore();
    TargetStore(const TargetStore&) = delete;
    TargetStore& operator=(const TargetStore&) = delete;

    store::Database& db() { return *db_; }
    bool created() const { return created_; }
    // The command succeeded: what it made stays.
    void keep() { keep_ = true; }

private:
    std::string location_;
    std::unique_ptr<store::Database> db_;
    bool created_ = false;
    bool keep_ = false;
};

// Whether any table of the program holds a row.
bool holdsRows(store::Database& db, const store::ProgramDecl& decl);

}  // namespace storetool
