// What the records window shows about its store: a store this user may only
// read, and a wait for another program's lock (busy cursor, then a line in
// the window), with the post's message as before when the wait runs out.
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QTest>

#include "casebook/Unitbinglidj.h"
#include "platform/store/database.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/store_status.h"
#include "tests/casebook/fixture.h"
#include "tests/support/read_only_file.h"

namespace casebook_test {
namespace {

using StoreStatusTest = CasebookTest;

TEST_F(StoreStatusTest, AStoreThisUserMayOnlyReadIsToldOnceAndAPostSaysSoPlainly) {
    const int p = addPatient({{"Xm", "甲"}});
    testsupport::ReadOnlyFile readOnly(store::storePath(dir()));
    if (!readOnly.made()) GTEST_SKIP() << "this file system cannot make the file read-only for the superuser";
    const QString told = QString::fromStdString(store::readOnlyMessage(dir()));

    auto& w = openMain();
    EXPECT_TRUE(w.isVisible());
    ASSERT_NO_FATAL_FAILURE(expectReadOnlyToldAtStartAndAtPost(w, told));
    EXPECT_EQ(patientValue(p, "Xm"), store::Value("甲"));
}

// What the window showed while its post waited for the lock.
struct SeenWhileWaiting {
    bool busyCursor = false;
    QString line;
};

TEST_F(StoreStatusTest, AWaitForAnotherProgramsLockShowsTheBusyCursorAndThenALine) {
    const struct {
        const char* name;
        bool letGo;  // the other program lets go of the lock once the line shows
    } cases[] = {
        {"the lock is let go", true},
        {"the lock is kept past the wait", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        messages.clear();
        const int p = addPatient({{"Xm", "甲"}});
        auto& w = openMain();
        // Long enough for the line, short for a test.
        w.session->db().setBusyTimeout(2 * ui::kStoreWaitStatusAfterMs);
        const auto shown = w.session->db().lockWaitObserver();
        ASSERT_TRUE(shown);
        SeenWhileWaiting seen;
        bool holding = true;
        w.session->db().setLockWaitObserver([&](const store::Database::LockWait& wait) {
            shown(wait);
            if (wait.over) return;
            const QCursor* cursor = QApplication::overrideCursor();
            seen.busyCursor = seen.busyCursor || (cursor && cursor->shape() == Qt::WaitCursor);
            auto* line = w.findChild<QLabel*>(ui::kStoreWaitStatusName);
            if (line && line->isVisible()) seen.line = line->text();
            if (c.letGo && holding && !seen.line.isEmpty()) {
                db().rollback();
                holding = false;
            }
        });

        db().begin();  // another program's write transaction
        w.Tablebingren->edit();
        w.TablebingrenXm->setAsString("乙");
        QTest::mouseClick(w.DBNavigatorydsj->button(ui::NavPost), Qt::LeftButton);
        if (holding) db().rollback();

        EXPECT_TRUE(seen.busyCursor);
        EXPECT_TRUE(seen.line.contains("locked by another program")) << seen.line.toStdString();
        // The wait is over: no busy cursor, no line.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        auto* line = w.findChild<QLabel*>(ui::kStoreWaitStatusName);
        EXPECT_TRUE(!line || !line->isVisible());
        if (c.letGo) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
            EXPECT_EQ(patientValue(p, "Xm"), store::Value("乙"));
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, "The store is locked by another program; try again.");
            EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
            EXPECT_EQ(w.TablebingrenXm->asString(), "乙");
            EXPECT_EQ(patientValue(p, "Xm"), store::Value("甲"));
        }
        window.reset();
    }
}

}  // namespace
}  // namespace casebook_test
