// The link between a master table and its detail: range, finishing first,
// following, filling, opening, detaching and attaching.
#include <functional>

#include "fixture.h"

namespace datatest {
namespace {

class LinkTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        m1 = addMaster("A1", "甲");
        m2 = addMaster("B2", "乙");
        d1a = addDetail(m1, "1a", 1);
        d1b = addDetail(m1, "1b", 2);
        d2a = addDetail(m2, "2a", 3);
        openLinked();
    }
    std::vector<std::int64_t> shownKeys(data::Table& t) {
        std::vector<std::int64_t> keys;
        for (int r = 0; r < t.rowCount(); ++r) keys.push_back(t.valueAt(r, 0).asInt());
        return keys;
    }
    std::int64_t m1 = 0, m2 = 0, d1a = 0, d1b = 0, d2a = 0;
};

TEST_F(LinkTest, OpeningTakesTheRangeAndFollowingShowsTheNewMastersRowsFromTheFirst) {
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{d1a, d1b}));
    EXPECT_EQ(detail->currentKey(), d1a);
    detail->next();
    master->next();
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{d2a}));
    EXPECT_EQ(detail->currentKey(), d2a);
    master->prior();
    EXPECT_EQ(detail->currentKey(), d1a);
}

// Each way the master can leave or write its row, with a detail row pending.
struct MasterStep {
    const char* name;
    std::function<void(data::Table&)> prepare;  // before the detail starts its edit
    std::function<void(data::Table&)> act;
};

void PrintTo(const MasterStep& s, std::ostream* os) { *os << s.name; }

const MasterStep kMasterSteps[] = {
    {"next", nullptr, [](data::Table& m) { m.next(); }},
    {"last", nullptr, [](data::Table& m) { m.last(); }},
    {"moveTo", nullptr, [](data::Table& m) { m.moveTo(1); }},
    {"locate", nullptr, [](data::Table& m) { m.locateText("Code", "B2"); }},
    {"refresh", nullptr, [](data::Table& m) { m.refresh(); }},
    {"insert", nullptr, [](data::Table& m) { m.insert(); }},
    {"edit", nullptr, [](data::Table& m) { m.edit(); }},
    {"remove", nullptr, [](data::Table& m) { m.remove(); }},
    {"post", [](data::Table& m) { m.edit(); m.fieldByName("Name").setAsString("改"); }, [](data::Table& m) { m.post(); }},
    {"cancel", [](data::Table& m) { m.edit(); }, [](data::Table& m) { m.cancel(); }},
    {"close", nullptr, [](data::Table& m) { m.close(); }},
    {"filter", nullptr, [](data::Table& m) { m.setFiltered(true); }},
};

class MasterStepTest : public LinkTest, public ::testing::WithParamInterface<MasterStep> {};

TEST_P(MasterStepTest, AChangedDetailRowIsPostedUnderItsOwnMasterFirst) {
    const MasterStep& step = GetParam();
    if (step.prepare) step.prepare(*master);
    std::optional<std::int64_t> masterSeen;
    detail->afterPost = [&](data::Dataset&) { masterSeen = master->currentKey(); };
    detail->edit();
    detail->fieldByName("Qty").setAsInteger(40);
    step.act(*master);
    EXPECT_EQ(stored(detailDecl(), d1a)[3], Value(40));
    EXPECT_EQ(stored(detailDecl(), d1a)[1], Value(m1));
    EXPECT_EQ(masterSeen, m1);
    EXPECT_FALSE(detail->editing());
}

TEST_P(MasterStepTest, AnUnchangedDetailRowIsDropped) {
    const MasterStep& step = GetParam();
    if (step.prepare) step.prepare(*master);
    bool posted = false;
    detail->afterPost = [&](data::Dataset&) { posted = true; };
    detail->insert();  // nothing written by a handler: not a change
    step.act(*master);
    EXPECT_FALSE(posted);
    EXPECT_EQ(count("detail"), 3);
    EXPECT_FALSE(detail->editing());
}

INSTANTIATE_TEST_SUITE_P(EachMasterStep, MasterStepTest, ::testing::ValuesIn(kMasterSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, PostingOrRefreshingTheMasterKeepsTheDetailRow) {
    detail->next();
    ASSERT_EQ(detail->currentKey(), d1b);
    master->edit();
    master->fieldByName("Name").setAsString("丙");
    master->post();
    EXPECT_EQ(detail->currentKey(), d1b);
    master->refresh();
    EXPECT_EQ(detail->currentKey(), d1b);
    EXPECT_EQ(detail->rowCount(), 2);
}

TEST_F(LinkTest, ANewDetailRowHasTheMastersKeyBeforeItsAfterInsertAndTheFillIsNoChange) {
    db().query("INSERT INTO master (Id, Code) VALUES (?1, ?2)", {Value(12), Value("M12")});
    master->refresh();
    ASSERT_TRUE(master->locate("Id", Value(12)));
    Value seen;
    bool modifiedSeen = true;
    detail->afterInsert = [&](data::Dataset& d) {
        seen = d.fieldByName("Mid").value();
        modifiedSeen = d.modified();
    };
    detail->insert();
    EXPECT_EQ(seen, Value(12));
    EXPECT_FALSE(modifiedSeen);
    // A row the handler writes to counts as changed and is posted on leaving.
    detail->cancel();
    detail->afterInsert = [](data::Dataset& d) { d.fieldByName("Note").setAsString("模板"); };
    detail->insert();
    EXPECT_TRUE(detail->modified());
    master->first();
    const auto rows = db().query("SELECT Mid, Note FROM detail WHERE Note = ?1", {Value("模板")}).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value(12));
}

TEST_F(LinkTest, WithoutASavedMasterRowTheRangeIsTheEmptyValue) {
    const std::int64_t orphan = addDetail(Value(), "孤");
    master->insert();  // a new master row has no number yet
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{orphan}));
    master->cancel();
    EXPECT_EQ(detail->currentKey(), d1a);
    // Once written, the new master shows its own (no) rows.
    master->insert();
    master->fieldByName("Code").setAsString("N");
    master->post();
    EXPECT_EQ(detail->rowCount(), 0);
    EXPECT_EQ(master->fieldByName("Id").asInteger(), master->currentKey());
}

// Each way a detail starts a new row; an edit of an empty detail starts one too.
struct NewDetailRow {
    const char* name;
    std::function<void(data::Table&)> start;
};

void PrintTo(const NewDetailRow& s, std::ostream* os) { *os << s.name; }

const NewDetailRow kNewDetailRows[] = {
    {"insert", [](data::Table& d) { d.insert(); }},
    {"append", [](data::Table& d) { d.append(); }},
    {"editOfEmpty", [](data::Table& d) { d.edit(); }},
};

class NewDetailRowTest : public LinkTest, public ::testing::WithParamInterface<NewDetailRow> {};

TEST_P(NewDetailRowTest, AChangedNewMasterRowIsWrittenFirstAndTheDetailRowTakesItsKey) {
    logHandlers(*master, "master");
    master->insert();
    master->fieldByName("Code").setAsString("N3");
    ASSERT_EQ(detail->rowCount(), 0);
    Value linkSeen;
    detail->afterInsert = [&](data::Dataset& d) {
        log.push_back("detail.afterInsert");
        linkSeen = d.fieldByName("Mid").value();
    };
    GetParam().start(*detail);
    const std::optional<std::int64_t> m3 = master->currentKey();
    ASSERT_TRUE(m3.has_value());
    EXPECT_EQ(master->state(), data::State::Browse);
    EXPECT_EQ(stored(masterDecl(), *m3)[1], Value("N3"));
    EXPECT_EQ(log, (std::vector<std::string>{"master.afterInsert", "master.beforePost", "master.afterPost",
                                             "detail.afterInsert"}));
    EXPECT_EQ(linkSeen, Value(*m3));
    EXPECT_EQ(detail->state(), data::State::Insert);
    EXPECT_FALSE(detail->modified());  // the fill is no change
    detail->fieldByName("Qty").setAsInteger(6);
    detail->post();
    const auto rows = db().query("SELECT Mid FROM detail WHERE Qty = ?1", {Value(6)}).rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value(*m3));
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{detail->currentKey().value()}));
}

TEST_P(NewDetailRowTest, AnUnchangedNewMasterRowIsDroppedAndTheDetailRowTakesTheCurrentMastersKey) {
    master->next();
    master->insert();
    GetParam().start(*detail);
    EXPECT_EQ(master->state(), data::State::Browse);
    EXPECT_EQ(master->currentKey(), m2);
    EXPECT_EQ(count("master"), 2);
    EXPECT_EQ(detail->state(), data::State::Insert);
    EXPECT_EQ(detail->fieldByName("Mid").value(), Value(m2));
    EXPECT_EQ(detail->recordCount(), 1);  // the master's own rows are shown
}

TEST_P(NewDetailRowTest, ARefusedMasterPostStartsNothingAndKeepsTheMastersNewRow) {
    testsupport::addRefusal(path(), "master", "INSERT", "refused");
    master->insert();
    master->fieldByName("Code").setAsString("N3");
    master->fieldByName("Name").setAsString("新");
    bool started = false;
    detail->afterInsert = [&](data::Dataset&) { started = true; };
    try {
        GetParam().start(*detail);
        ADD_FAILURE() << "no error";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(master->state(), data::State::Insert);
    EXPECT_TRUE(master->modified());
    EXPECT_EQ(master->fieldByName("Code").asString(), "N3");
    EXPECT_EQ(master->fieldByName("Name").asString(), "新");
    EXPECT_EQ(detail->state(), data::State::Browse);
    EXPECT_EQ(detail->rowCount(), 0);
    EXPECT_EQ(count("master"), 2);
    EXPECT_EQ(count("detail"), 3);
    // Once the store takes the row, the same request goes through.
    testsupport::dropRefusal(path(), "master");
    GetParam().start(*detail);
    EXPECT_EQ(detail->fieldByName("Mid").value(), Value(master->currentKey().value()));
    EXPECT_EQ(count("master"), 3);
}

INSTANTIATE_TEST_SUITE_P(EachWay, NewDetailRowTest, ::testing::ValuesIn(kNewDetailRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A detail following its master reads a range no longer than its first read
// together with its rows, a longer one keys first: either way it shows the
// store's rows of the range in the index's order, and edits, posts, deletes
// and locates in them as ever.
TEST_F(LinkTest, AfterEveryMoveTheDetailShowsTheStoresRowsOfItsRangeInIndexOrder) {
    detail->setRowsInView(this, 4);  // its first read: ten rows
    const int sizes[] = {0, 1, 9, 10, 11, 31};
    std::vector<std::int64_t> masters;
    for (int n : sizes) masters.push_back(addMaster("S" + std::to_string(n)));
    // Interleaved, so that no range's keys lie together.
    for (int i = 0; i < 31; ++i)
        for (std::size_t m = 0; m < masters.size(); ++m)
            if (i < sizes[m]) addDetail(Value(masters[m]), "n" + std::to_string(i), Value(i));
    master->refresh();
    auto rangeKeys = [&](std::int64_t m) { return db().keys(detailDecl(), {"dmid", Value(m)}); };
    auto showsStore = [&](std::int64_t m) {
        const std::vector<std::int64_t> keys = rangeKeys(m);
        EXPECT_EQ(shownKeys(*detail), keys);
        for (std::size_t i = 0; i < keys.size() && i < static_cast<std::size_t>(detail->rowCount()); ++i) {
            const store::Row row = stored(detailDecl(), keys[i]);
            for (std::size_t f = 0; f < row.size(); ++f)
                EXPECT_EQ(detail->valueAt(static_cast<int>(i), static_cast<int>(f)), row[f]) << i << " " << f;
        }
    };
    auto moveTo = [&](const std::string& code) { ASSERT_TRUE(master->locateText("Code", code)); };
    for (std::size_t m = 0; m < masters.size(); ++m) {
        const int n = sizes[m];
        const std::string code = "S" + std::to_string(n);
        SCOPED_TRACE(code);
        moveTo(code);
        showsStore(masters[m]);
        const std::vector<std::int64_t> keys = rangeKeys(masters[m]);
        EXPECT_EQ(detail->currentKey(), keys.empty() ? std::nullopt : std::optional(keys.front()));
        if (n == 0) continue;

        // Changed in the store while the master stood elsewhere: shown on return.
        moveTo("A1");
        store::Row row = stored(detailDecl(), keys.back());
        store::Row changed = row;
        changed[2] = Value("changed");
        db().update(detailDecl(), keys.back(), {2}, changed, row);
        moveTo(code);
        showsStore(masters[m]);

        // The master posted: the detail stays on its row, deep in a long range too.
        detail->last();
        master->edit();
        master->fieldByName("Name").setAsString("改");
        master->post();
        EXPECT_EQ(detail->currentKey(), keys.back());
        showsStore(masters[m]);

        detail->edit();
        detail->fieldByName("Qty").setAsInteger(100 + n);
        detail->post();
        EXPECT_EQ(stored(detailDecl(), keys.back())[3], Value(100 + n));
        detail->first();
        EXPECT_TRUE(detail->locateText("Note", "changed"));
        EXPECT_EQ(detail->currentKey(), keys.back());
        detail->first();
        detail->remove();
        EXPECT_EQ(stored(detailDecl(), keys.front()), store::Row{});
        showsStore(masters[m]);

        // A new row whose post writes the master, as the programs' rules do.
        detail->afterPost = [&](data::Dataset&) {
            master->edit();
            master->fieldByName("Total").setAsInteger(n);
            master->post();
        };
        detail->insert();
        detail->fieldByName("Note").setAsString("new");
        detail->post();
        detail->afterPost = nullptr;
        showsStore(masters[m]);
        EXPECT_EQ(detail->fieldByName("Note").asString(), "new");
        EXPECT_EQ(stored(masterDecl(), masters[m])[8], Value(n));
    }
}

TEST_F(LinkTest, ChangingTheMastersLinkFieldMovesTheDetailToTheNewRange) {
    detail->setMasterFields("Total");
    master->edit();
    master->fieldByName("Total").setAsInteger(m2);
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{d2a}));
    detail->setMasterFields("Id");
    master->cancel();
}

TEST_F(LinkTest, DetachShowsEveryRowKeepingTheCurrentOneAndAttachShowsTheMastersFromTheFirst) {
    detail->next();
    detail->setMasterSource(nullptr);
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{d1a, d1b, d2a}));
    EXPECT_EQ(detail->currentKey(), d1b);
    master->next();  // a detached detail does not follow
    EXPECT_EQ(detail->currentKey(), d1b);
    EXPECT_EQ(detail->rowCount(), 3);
    detail->insert();  // and gets no key from the link
    EXPECT_TRUE(detail->fieldByName("Mid").isNull());
    detail->fieldByName("Qty").setAsInteger(9);
    detail->setMasterSource(masterSource.get());  // the changed row is posted first
    EXPECT_EQ(count("detail"), 4);
    EXPECT_EQ(shownKeys(*detail), (std::vector<std::int64_t>{d2a}));
    EXPECT_EQ(detail->currentKey(), d2a);
}

TEST_F(LinkTest, AMastersPostFinishingItsDetailThatPostsTheMasterAgainWritesTheRowOnce) {
    // The detail's after-post carries a value into the master and posts it,
    // while the master's own post (or cancel) is finishing the detail.
    for (bool byCancel : {false, true}) {
        SCOPED_TRACE(byCancel ? "cancel" : "post");
        int masterPosts = 0;
        master->afterPost = [&](data::Dataset&) { ++masterPosts; };
        detail->afterPost = [&](data::Dataset&) {
            master->edit();
            master->fieldByName("Total").setAsInteger(detail->fieldByName("Qty").asInteger());
            master->post();
        };
        master->edit();
        master->fieldByName("Name").setAsString(byCancel ? "消" : "写");
        detail->insert();
        detail->fieldByName("Qty").setAsInteger(byCancel ? 8 : 7);
        byCancel ? master->cancel() : master->post();
        EXPECT_EQ(masterPosts, 1);
        EXPECT_EQ(master->state(), data::State::Browse);
        const store::Row row = stored(masterDecl(), m1);
        EXPECT_EQ(row[2], Value(byCancel ? "消" : "写"));
        EXPECT_EQ(row[8], Value(byCancel ? 8 : 7));
        EXPECT_EQ(count("master"), 2);
        master->afterPost = nullptr;
        detail->afterPost = nullptr;
    }
}

TEST_F(LinkTest, ADetailOutlivesItsMastersSourceAndTable) {
    detail->edit();
    detail->fieldByName("Qty").setAsInteger(77);
    master.reset();  // the program ends: the pending detail row is dropped
    EXPECT_FALSE(detail->editing());
    EXPECT_EQ(stored(detailDecl(), d1a)[3], Value(1));
    masterSource.reset();
    EXPECT_EQ(detail->masterSource(), nullptr);
    detail->next();
}

}  // namespace
}  // namespace datatest
