// Queries over local SQL with bound parameters, and data sources.
#include "fixture.h"

namespace datatest {
namespace {

class QueryTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        addMaster("A1", "张三");
        addMaster("B2", "李三");
        addMaster("C3", "王五");
        db().query("UPDATE master SET Due = ?1 WHERE Code = ?2", {Value("2007-08-01"), Value("A1")});
    }
};

TEST_F(QueryTest, ReadsTheResultWithTypedDeclaredFieldsAndTextForTheOthers) {
    data::Query q(*session);
    q.setFieldDecls({{"Id", Kind::Int32, 0, "编号"}, {"Due", Kind::Date, 0, "日期"}});
    q.setSql("SELECT Id, Name, Due FROM master WHERE Name LIKE ?1 ORDER BY Id");
    q.setParams({Value("%三%")});
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("id").asInteger(), 1);
    EXPECT_EQ(q.fieldByName("DUE").asDate(), store::dayNumber(2007, 8, 1));
    EXPECT_EQ(q.fieldByName("Name").asString(), "张三");
    EXPECT_EQ(q.fieldByName("Name").kind(), Kind::Text);
    q.next();
    EXPECT_EQ(q.fieldByName("Name").asString(), "李三");
    EXPECT_TRUE(q.fieldByName("Due").isNull());
    EXPECT_THROW(q.edit(), store::Error);
    EXPECT_THROW(q.insert(), store::Error);
    const data::Field* name = &q.fieldByName("Name");
    q.refresh();  // the same columns keep their fields
    EXPECT_EQ(&q.fieldByName("Name"), name);
    EXPECT_EQ(q.recordCount(), 2);

    // A parameter is a value, never part of the statement.
    q.setParams({Value("%' OR '1'='1%")});
    EXPECT_FALSE(q.active());
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
    q.setSql("SELECT Id FROM master WHERE Name = ?1");
    EXPECT_THROW(q.open(), store::Error);  // the declared Due is not in this result
}

TEST_F(QueryTest, ADataSourceFollowsItsDatasetAndItsSubscriptionsEndSafely) {
    data::Table t(*session, masterDecl());
    data::Table u(*session, masterDecl());
    t.open();
    std::vector<data::Event> heard;
    auto src = std::make_unique<data::DataSource>(&t);
    data::DataSource::Subscription sub = src->subscribe([&](data::Event ev, const data::Field*) { heard.push_back(ev); });
    t.next();
    EXPECT_EQ(heard, (std::vector<data::Event>{data::Event::CheckBrowseMode, data::Event::RecordMoved}));

    heard.clear();
    src->setDataset(&u);
    EXPECT_EQ(heard, (std::vector<data::Event>{data::Event::ActiveChanged, data::Event::DataSetChanged}));
    heard.clear();
    t.next();
    EXPECT_TRUE(heard.empty());

    // Auto edit puts the dataset into edit; without it a control may not write.
    u.open();
    src->autoEdit = false;
    EXPECT_FALSE(src->edit());
    EXPECT_EQ(u.state(), data::State::Browse);
    src->autoEdit = true;
    EXPECT_TRUE(src->edit());
    EXPECT_EQ(u.state(), data::State::Edit);
    u.cancel();

    // A listener may drop itself while it is being told.
    data::DataSource::Subscription self;
    int calls = 0;
    self = src->subscribe([&](data::Event, const data::Field*) {
        ++calls;
        self.reset();
    });
    u.next();
    u.next();
    EXPECT_EQ(calls, 1);

    // Either side may go first.
    src.reset();
    sub.reset();
    data::DataSource::Subscription late;
    {
        data::DataSource shortLived(&u);
        late = shortLived.subscribe([](data::Event, const data::Field*) {});
    }
    late.reset();
}

}  // namespace
}  // namespace datatest
