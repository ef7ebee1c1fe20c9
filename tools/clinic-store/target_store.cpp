#include "tools/clinic-store/target_store.h"

#include "tools/clinic-store/store_files.h"
#include "tools/clinic-store/store_location.h"

namespace storetool {

namespace {

// Why the store at the location is not the program's, or empty when it is.
std::string mismatch(store::Database& db, const store::ProgramDecl& decl) {
    for (const store::TableDecl& t : decl.tables) {
        try {
            db.checkTable(t);
        } catch (const store::Error& e) {
            return e.what();
        }
    }
    return {};
}

}  // namespace

TargetStore::TargetStore(const store::ProgramDecl& decl, const std::string& location) : location_(location) {
    const std::string name = storeName(location);
    if (!isServerLocation(location)) {
        if (!storefiles::exists(store::storePath(location))) {
            store::Database::create(location, decl);
            created_ = true;
        }
        db_ = store::Database::open(location);
    } else {
        db_ = store::Database::open(location);
        if (const std::string why = mismatch(*db_, decl); !why.empty()) {
            // None of the program's tables there yet: a new store. A store
            // there in part, or of another shape, is refused by create.
            db_.reset();
            try {
                store::Database::create(location, decl);
            } catch (const store::Error&) {
                throw store::Error(name + " is no whole " + decl.program + " store: " + why);
            }
            created_ = true;
            db_ = store::Database::open(location);
        }
    }
    if (const std::string why = mismatch(*db_, decl); !why.empty())
        throw store::Error(name + " is no " + decl.program + " store: " + why);
}

TargetStore::~TargetStore() {
    db_.reset();
    if (created_ && !keep_ && !isServerLocation(location_)) storefiles::removeStoreFiles(store::storePath(location_));
}

bool holdsRows(store::Database& db, const store::ProgramDecl& decl) {
    for (const store::TableDecl& t : decl.tables)
        if (!db.keys(t, store::RowSelection{}).empty()) return true;
    return false;
}

}  // namespace storetool
