#include "tools/clinic-store/generate_rows.h"

namespace generate {

const store::TableDecl& tableOf(const store::ProgramDecl& decl, const std::string& fileName) {
    const store::TableDecl* t = decl.findTable(fileName);
    if (!t) throw store::Error("The " + decl.program + " tables have no " + fileName);
    return *t;
}

std::size_t fieldOf(const store::TableDecl& table, const std::string& name) {
    const int i = table.fieldIndex(name);
    if (i < 0) throw store::Error("Field '" + name + "' not found in table '" + table.sqlName() + "'");
    return static_cast<std::size_t>(i);
}

void inOneTransaction(store::Database& db, const std::function<void()>& fill) {
    db.query("PRAGMA cache_size = -262144", {});  // 256 MB, this connection only
    db.begin();
    try {
        fill();
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

}  // namespace generate
