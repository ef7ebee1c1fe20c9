// What runs after an operation: once its outermost operation has ended,
// committed or put back, and never in the middle of it.
#include <functional>

#include "fixture.h"

namespace datatest {
namespace {

class AfterOperationTest : public DataTest {
public:
    void SetUp() override {
        DataTest::SetUp();
        addMaster("A1", "甲");
        addMaster("B2", "乙");
        master = std::make_unique<data::Table>(*session, masterDecl());
        master->open();
    }
    // Queues a call that records the state it finds when it runs.
    void queue(const std::string& name) {
        session->afterOperation([this, name] {
            heard.push_back(name + (session->inOperation() ? " inside" : "") +
                            (session->db().transactionDepth() > 0 ? " open" : "") + " " +
                            master->fieldByName("Name").asString());
        });
    }
    std::vector<std::string> heard;
};

TEST_F(AfterOperationTest, RunsOnceTheOutermostOperationHasEndedInTheOrderQueued) {
    struct Case {
        const char* name;
        std::function<void(AfterOperationTest&)> act;
        std::vector<std::string> heard;
        std::string storedName;  // of the first row afterwards
    };
    const Case cases[] = {
        {"outside an operation: at once",
         [](AfterOperationTest& t) { t.queue("a"); },
         {"a 甲"},
         "甲"},
        {"inside nested operations: after the outermost has committed",
         [](AfterOperationTest& t) {
             t.session->run([&] {
                 t.master->edit();
                 t.master->fieldByName("Name").setAsString("丙");
                 t.queue("a");
                 t.session->run([&] { t.queue("b"); });
                 EXPECT_TRUE(t.heard.empty());
                 t.master->post();
                 EXPECT_TRUE(t.heard.empty());
             });
         },
         {"a 丙", "b 丙"},
         "丙"},
        {"a failed operation: after its rows are back",
         [](AfterOperationTest& t) {
             EXPECT_THROW(t.session->run([&] {
                 t.master->edit();
                 t.master->fieldByName("Name").setAsString("丁");
                 t.master->post();
                 t.queue("a");
                 throw store::Error("中途失败");
             }),
                          store::Error);
         },
         {"a 甲"},
         "甲"},
        {"a call that fails after a committed operation: the caller hears it, the rest still run",
         [](AfterOperationTest& t) {
             EXPECT_THROW(t.session->run([&] {
                 t.master->edit();
                 t.master->fieldByName("Name").setAsString("戊");
                 t.master->post();
                 t.session->afterOperation([] { throw store::Error("显示失败"); });
                 t.queue("b");
             }),
                          store::Error);
         },
         {"b 戊"},
         "戊"},
        {"a call that fails after a failed operation: the caller hears the operation's error",
         [](AfterOperationTest& t) {
             try {
                 t.session->run([&] {
                     t.session->afterOperation([] { throw store::Error("显示失败"); });
                     t.queue("b");
                     throw store::Error("中途失败");
                 });
                 ADD_FAILURE() << "no error";
             } catch (const store::Error& e) {
                 EXPECT_STREQ(e.what(), "中途失败");
             }
         },
         {"b 甲"},
         "甲"},
        {"a call that starts an operation and queues again: the next one runs after it",
         [](AfterOperationTest& t) {
             t.session->run([&] {
                 t.session->afterOperation([&] {
                     t.session->run([&] { t.queue("inner"); });
                     t.heard.push_back("outer done");
                 });
             });
         },
         {"inner 甲", "outer done"},
         "甲"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.act(*this);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(stored(masterDecl(), 1)[2], Value(c.storedName));
        EXPECT_FALSE(session->inOperation());
        // Nothing is left over for the next operation.
        heard.clear();
        master->first();
        EXPECT_TRUE(heard.empty());
        if (c.storedName != "甲") {
            master->edit();
            master->fieldByName("Name").setAsString("甲");
            master->post();
        }
    }
}

}  // namespace
}  // namespace datatest
