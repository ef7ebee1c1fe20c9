// The schema of a server store: made from the declarations, refused over an
// existing store, and checked against them with the messages the embedded
// store gives.
#include <gtest/gtest.h>

#include "tests/store/server_test_db.h"
#include "tests/store/temp_store.h"

namespace {

std::string openAndCheck(const std::string& location) {
    try {
        auto db = store::Database::open(location);
        for (const auto& t : storetest::sampleDecl().tables) db->checkTable(t);
        return "";
    } catch (const store::Error& e) {
        return e.what();
    }
}

TEST(ServerSchema, CheckNamesWhatIsWrong) {
    SKIP_WITHOUT_TEST_SERVER();
    struct Case {
        const char* name;
        std::string sql;  // run on a freshly created store
        std::string message;
    };
    const Case cases[] = {
        {"sound store", "", ""},
        {"table missing", "DROP TABLE items", "Table 'items' not found"},
        {"index missing", "DROP INDEX pname", "Index 'pname' not found on table 'people'"},
        {"index on another field", "DROP INDEX icode; CREATE INDEX icode ON items(qty)",
         "Index 'icode' of table 'items' does not begin with field 'Code'"},
        {"field missing", "ALTER TABLE people DROP COLUMN note", "Field 'Note' not found in table 'people'"},
        {"field of another kind", "ALTER TABLE items ALTER COLUMN qty TYPE text",
         "Field 'Qty' of table 'items' is integer in the declaration but text in the store"},
        {"16-bit integer held wider", "ALTER TABLE people ALTER COLUMN age TYPE integer",
         "Field 'Age' of table 'people' is smallint in the declaration but integer in the store"},
        {"key without its numbering", "ALTER TABLE people ALTER COLUMN id DROP IDENTITY",
         "Field 'Id' of table 'people' is not an auto-increment key in the store"},
        {"hidden row key missing", "ALTER TABLE items DROP COLUMN rowid; CREATE INDEX icode ON items(code)",
         "Table 'items' has no hidden row key 'rowid' in the store"},
    };
    for (const auto& c : cases) {
        servertest::TestDatabase server;
        store::Database::create(server.location(), storetest::sampleDecl());
        if (!c.sql.empty()) server.exec(c.sql);
        EXPECT_EQ(openAndCheck(server.location()), c.message) << c.name;
    }
}

TEST(ServerSchema, CreateMakesLowerCaseNamesAndRefusesAnExistingStore) {
    SKIP_WITHOUT_TEST_SERVER();
    servertest::TestDatabase server;
    auto decl = storetest::sampleDecl();
    decl.tables[1].speedIndexes = {{"ItemsQty", {"Qty"}}};
    store::Database::create(server.location(), decl);
    EXPECT_EQ(server.exec("SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class "
                          "WHERE relnamespace = 'public'::regnamespace AND relkind IN ('r', 'i')"),
              std::vector<std::string>{"icode,items,items_pkey,itemsqty,people,people_pkey,pname"});
    EXPECT_EQ(server.exec("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                          "information_schema.columns WHERE table_name = 'people'"),
              std::vector<std::string>{"id,name,age,born,money,note,pic"});

    // A store already there, even a part of one, is never created over.
    try {
        store::Database::create(server.location(), decl);
        ADD_FAILURE() << "created over an existing store";
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "A store already exists: " + server.location() + " (it holds the table 'people')");
    }
    server.exec("DROP TABLE people");
    EXPECT_THROW(store::Database::create(server.location(), decl), store::Error);
    EXPECT_EQ(server.exec("SELECT count(*) FROM pg_class WHERE relname = 'people'"), std::vector<std::string>{"0"});

    // The unquoted names of the programs' SQL find the tables, whatever their case.
    auto db = store::Database::open(server.location());
    EXPECT_EQ(db->query("SELECT count(*) FROM Items WHERE CODE IS NULL", {}).rows.at(0).at(0), store::Value(0));
    EXPECT_TRUE(db->hasIndex("ICODE"));
    EXPECT_TRUE(db->hasIndex("itemsqty"));
    EXPECT_FALSE(db->hasIndex("nosuch"));
    EXPECT_NO_THROW(db->checkIntegrity());
}

TEST(ServerSchema, SpeedIndexesAreAddedWhereMissing) {
    SKIP_WITHOUT_TEST_SERVER();
    servertest::TestDatabase server;
    auto decl = storetest::sampleDecl();
    store::Database::create(server.location(), decl);
    auto db = store::Database::open(server.location());
    store::TableDecl items = decl.tables[1];
    items.speedIndexes = {{"itemsqty", {"Qty", "Code"}}};
    EXPECT_FALSE(db->hasIndex("itemsqty"));
    db->addSpeedIndexes(items);
    EXPECT_TRUE(db->hasIndex("itemsqty"));
    db->addSpeedIndexes(items);  // once is enough
    // A store that cannot take one now is left as it is.
    auto reader = store::Database::open(server.location(), store::Access::ReadOnly);
    items.speedIndexes = {{"itemscode2", {"Code"}}};
    reader->addSpeedIndexes(items);
    EXPECT_FALSE(reader->hasIndex("itemscode2"));
}

}  // namespace
