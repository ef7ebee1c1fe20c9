// A memo over a row that is started and filled in one operation: it shows
// the row once, as the operation leaves it, never the empty row first.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "platform/ui/dbmemo.h"
#include "platform/ui/form.h"
#include "ui_fixture.h"

namespace {

// Runs inserts, cancels and posts on a table with a memo bound to it, and counts how often the
// memo's text changes. The first row gets thirty lines of notes, enough to scroll, so a cursor or
// scroll position carried over to another row shows up. Each case starts on that row, performs one
// operation, then compares table state, field and memo. The row's rule is the table's afterInsert
// callback, which outlasts a case and is therefore set anew for each.
class NewRowMemo : public uitest::StoreFixture {
protected:
    void SetUp() override {
        openWith({"甲", "乙"});
        QStringList lines;
        for (int i = 0; i < 30; ++i) lines << QStringLiteral("现病史第%1行").arg(i);
        notes = lines.join('\n');
        {
            // Written through a separate database handle that closes with this block; the refresh
            // below then brings the notes into the table.
            auto db = store::Database::open(dir);
            db->query("UPDATE people SET Notes = ?1 WHERE Id = 1", {store::Value(notes.toStdString())});
        }
        table->refresh();
        memo = new ui::DBMemo(&form);
        memo->setGeometry(0, 0, 200, 100);
        memo->setDataSource(source.get());
        memo->setDataField("Notes");
        form.resize(220, 120);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    data::Field& notesField() { return table->fieldByName("Notes"); }

    ui::Form form;
    // Owned by form as its Qt parent. The form is destroyed before the base fixture's members, so
    // the memo goes before them too.
    ui::DBMemo* memo = nullptr;
    QString notes;
};

TEST_F(NewRowMemo, ShowsTheRowOnceAsTheOperationLeavesIt) {
    const QString kTemplate = QStringLiteral("现病史：");
    struct Case {
        const char* name;
        bool withTemplate;  // the row's rule writes the note
        std::function<void()> act;
        const char* shown;  // "template", "notes" (the first row's), or the text itself
        int changes;    // times the memo's text changed
        data::State state;
    };
    const Case cases[] = {
        {"insert, the rule writes the template", true, [this] { table->insert(); }, "template", 1,
         data::State::Insert},
        {"insert without a rule", false, [this] { table->insert(); }, "", 1, data::State::Insert},
        {"the rule fails after writing: the row before stays",
         true,
         [this] {
             // Replaces the rule the loop has set. The note is written before the throw, so a
             // count of 0 shows that the memo never displayed the half-made row.
             table->afterInsert = [this](data::Dataset&) {
                 notesField().setAsString("现病史：");
                 throw store::Error("规则失败");
             };
             EXPECT_THROW(table->insert(), store::Error);
         },
         "notes", 0, data::State::Browse},
        {"insert and cancel in one operation",
         true,
         [this] {
             session->run([&] {
                 table->insert();
                 table->cancel();
             });
         },
         "notes", 0, data::State::Browse},
        {"insert, change and post in one operation",
         true,
         [this] {
             // The row passes through empty, template and final text, yet one change is expected:
             // from the first row's notes straight to the last text.
             session->run([&] {
                 table->insert();
                 notesField().setAsString("复查");
                 table->post();
             });
         },
         "复查", 1, data::State::Browse},
    };
    // The second pass starts with the view scrolled down, so a cursor and scroll bar at 0
    // afterwards must come from a reset.
    for (const bool cursorAtEnd : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cursorAtEnd ? ", cursor at the end of the notes" : ""));
            // Drops the rule of the case before, which may be the one that throws.
            table->afterInsert = nullptr;
            if (c.withTemplate)
                table->afterInsert = [this, &kTemplate](data::Dataset&) {
                    notesField().setAsString(kTemplate.toStdString());
                };
            // A posted insert leaves another row current, so each case goes back to the row with
            // the notes.
            ASSERT_TRUE(table->locate("Id", store::Value(1)));
            ASSERT_EQ(memo->toPlainText(), notes);
            if (cursorAtEnd) {
                memo->moveCursor(QTextCursor::End);
                ASSERT_GT(memo->verticalScrollBar()->value(), 0);
            }
            // Created after the move and the cursor change, so it counts only what the operation
            // causes.
            QSignalSpy changed(memo, &QPlainTextEdit::textChanged);
            c.act();
            const QString shown = QString::fromUtf8(c.shown) == QLatin1String("template") ? kTemplate
                                  : QString::fromUtf8(c.shown) == QLatin1String("notes")  ? notes
                                                                                           : QString::fromUtf8(c.shown);
            EXPECT_EQ(table->state(), c.state);
            EXPECT_EQ(memo->toPlainText(), shown);
            EXPECT_EQ(QString::fromStdString(notesField().asString()), shown);
            EXPECT_EQ(changed.count(), c.changes);
            // With no change the memo keeps the first row's notes, and its cursor may rightly
            // still be at the end.
            if (c.changes > 0) {
                EXPECT_EQ(memo->textCursor().position(), 0);
                EXPECT_FALSE(memo->textCursor().hasSelection());
                EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
                EXPECT_FALSE(memo->document()->isUndoAvailable());
                EXPECT_FALSE(memo->document()->isModified());
            }
            // The plain insert cases end in Insert state; cancelling drops their row before the
            // next case moves.
            if (table->editing()) table->cancel();
        }
    }
    // Typing into the new row goes before its template and is stored with it.
    table->afterInsert = [this, &kTemplate](data::Dataset&) { notesField().setAsString(kTemplate.toStdString()); };
    table->insert();
    memo->setFocus();
    QTest::keyClicks(memo, "ab");
    table->post();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("ab") + kTemplate);
    auto db = store::Database::open(dir);
    // Matches the whole text, typed part and template together, and expects exactly one such row.
    EXPECT_EQ(db->query("SELECT count(*) FROM people WHERE Notes = ?1", {store::Value("ab" + kTemplate.toStdString())})
                  .rows.at(0).at(0).asInt(),
              1);
}

}  // namespace
