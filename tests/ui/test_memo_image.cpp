// The memo and the picture pane bound to a real table.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QGlyphRun>
#include <QScrollBar>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "platform/data/query.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/store/input_limit.h"
#include "platform/ui/form.h"
#include "platform/ui/picture_format.h"
#include "ui_fixture.h"

namespace {

class Bound : public uitest::StoreFixture {
protected:
    void build(const std::vector<std::string>& names) {
        openWith(names);
        bind();
    }
    void bind() {
        memo = new ui::DBMemo(&form);
        memo->setGeometry(0, 0, 200, 100);
        memo->setDataSource(source.get());
        memo->setDataField("notes");  // letter case ignored
        image = new ui::DBImage(&form);
        image->setGeometry(0, 110, 105, 85);
        image->setDataSource(source.get());
        image->setDataField("Pic");
        form.resize(220, 200);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Writes a row's picture bytes straight into the store.
    void storePicture(int id, const store::Blob& bytes) {
        auto db = store::Database::open(dir);
        db->query("UPDATE people SET Pic = ?1 WHERE Id = ?2", {store::Value(bytes), store::Value(id)});
    }
    store::Value storedPicture(int id) {
        auto db = store::Database::open(dir);
        return db->query("SELECT Pic FROM people WHERE Id = ?1", {store::Value(id)}).rows.at(0).at(0);
    }
    static QImage redSquare() {
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        return img;
    }
    ui::Form form;
    ui::DBMemo* memo = nullptr;
    ui::DBImage* image = nullptr;
};

store::Blob bmpOf(const QImage& img) {
    QByteArray a;
    QBuffer b(&a);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "BMP");
    return store::Blob(a.begin(), a.end());
}

}  // namespace

TEST_F(Bound, TypingIntoTheMemoEditsTheRowAndWritesTheField) {
    build({"甲", "乙"});
    memo->setFocus();
    QTest::keyClicks(memo, "ab");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("现病史"));
    QApplication::sendEvent(memo, &commit);
    EXPECT_EQ(table->state(), data::State::Edit);
    EXPECT_EQ(table->fieldByName("Notes").asString(), "ab现病史");
    table->next();  // leaving the row writes it
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    auto db = store::Database::open(dir);
    EXPECT_EQ(db->query("SELECT Notes FROM people WHERE Id = 1", {}).rows.at(0).at(0).asText(), "ab现病史");
}

// A move shows the new row's text from its start, with nothing of the row
// before left to undo; what was typed on the row before is stored.
TEST_F(Bound, MemoShowsEachRowsTextFromItsStartWithNothingToUndo) {
    build({"甲", "乙", "丙"});
    QStringList lines1, lines2;
    for (int i = 0; i < 40; ++i) {
        lines1 << QStringLiteral("现病史第%1行").arg(i);
        lines2 << QStringLiteral("检查所见第%1行").arg(i);
    }
    const QString notes1 = lines1.join('\n'), notes2 = lines2.join('\n');
    {
        auto db = store::Database::open(dir);
        for (const auto& [id, notes] : {std::pair{1, notes1}, std::pair{2, notes2}})
            db->query("UPDATE people SET Notes = ?1 WHERE Id = ?2",
                      {store::Value(notes.toStdString()), store::Value(id)});
    }
    table->refresh();
    EXPECT_EQ(memo->toPlainText(), notes1);
    memo->setFocus();
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "x");
    ASSERT_EQ(table->state(), data::State::Edit);
    ASSERT_GT(memo->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(memo->document()->isUndoAvailable());

    table->next();
    EXPECT_EQ(memo->toPlainText(), notes2);
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_FALSE(memo->textCursor().hasSelection());
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(memo->document()->isUndoAvailable());
    EXPECT_FALSE(memo->document()->isModified());
    EXPECT_EQ(table->state(), data::State::Browse);
    auto db = store::Database::open(dir);
    EXPECT_EQ(QString::fromStdString(db->query("SELECT Notes FROM people WHERE Id = 1", {}).rows.at(0).at(0).asText()),
              notes1 + "x");
    EXPECT_EQ(QString::fromStdString(db->query("SELECT Notes FROM people WHERE Id = 2", {}).rows.at(0).at(0).asText()),
              notes2);

    table->prior();
    EXPECT_EQ(memo->toPlainText(), notes1 + "x");
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_EQ(table->state(), data::State::Browse);

    // The view scrolled with the cursor left at the start, a row without
    // notes, and a row with notes after it: each from its start.
    memo->verticalScrollBar()->setValue(10);
    table->next();
    EXPECT_EQ(memo->toPlainText(), notes2);
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    table->next();
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    table->first();
    EXPECT_EQ(memo->toPlainText(), notes1 + "x");
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_FALSE(memo->textCursor().hasSelection());
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(memo->document()->isUndoAvailable());
    EXPECT_FALSE(memo->document()->isModified());
}

// The glyphs `layout` is drawn with, line after line.
QList<quint32> glyphsOf(const QTextLayout& layout) {
    QList<quint32> glyphs;
    for (int i = 0; i < layout.lineCount(); ++i)
        for (const QGlyphRun& run : layout.lineAt(i).glyphRuns()) glyphs << run.glyphIndexes();
    return glyphs;
}

// The glyphs the shaper picks for `text` in `font`.
QList<quint32> shapedGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine().setLineWidth(10000);
    layout.endLayout();
    return glyphsOf(layout);
}

// The glyphs the memo shows its text with, laid out as painting would.
QList<quint32> shownGlyphs(const ui::DBMemo& memo) {
    const QTextBlock block = memo.document()->firstBlock();
    memo.document()->documentLayout()->blockBoundingRect(block);
    return glyphsOf(*block.layout());
}

// Each script is drawn as it should be: Chinese with the glyphs the shaper
// would pick, Latin one glyph per character (the font's Latin alternates
// and kerning are left out), joining letters and combining accents shaped;
// typing still writes where the cursor is, and a script that needs shaping
// typed into a Chinese text is shaped as it comes.
TEST_F(Bound, MemoDrawsEachScriptRightAndEditsWhereTheCursorIs) {
    const struct {
        QString text;
        bool asShaped;  // else one glyph per character, none missing
    } cases[] = {
        {QStringLiteral("头晕乏力一月余，体温三十六度八。"), true},
        {QStringLiteral("𠀋𡈽病史"), true},  // beyond the 16-bit plane
        {QStringLiteral("硫酸亚铁片 0.3g tid；BP 120/80"), false},
        {QStringLiteral("ئۇيغۇرچە خەت"), true},  // Uyghur: the letters join
        {QStringLiteral("cafe\u0301 咖啡"), true},  // a combining accent
    };
    build({"甲"});
    for (const auto& [text, asShaped] : cases) {
        SCOPED_TRACE(text.toStdString());
        table->edit();
        table->fieldByName("Notes").setAsString(text.toStdString());
        table->post();
        ASSERT_EQ(memo->toPlainText(), text);
        const QList<quint32> shown = shownGlyphs(*memo);
        if (asShaped) {
            EXPECT_EQ(shown, shapedGlyphs(text, memo->font()));
        } else {
            EXPECT_EQ(shown.size(), text.size());
            EXPECT_FALSE(shown.contains(0u));
        }
        EXPECT_FALSE(memo->font().styleStrategy() & QFont::PreferNoShaping);  // the chosen font is kept

        QTextCursor at = memo->textCursor();
        at.setPosition(2);
        memo->setTextCursor(at);
        memo->setFocus();
        QTest::keyClicks(memo, "x");
        EXPECT_EQ(QString::fromStdString(table->fieldByName("Notes").asString()), text.left(2) + "x" + text.mid(2));
        table->post();
    }
    table->edit();
    table->fieldByName("Notes").setAsString("病史");
    table->post();
    memo->moveCursor(QTextCursor::End);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ئۇيغۇر"));
    QApplication::sendEvent(memo, &commit);
    EXPECT_EQ(shownGlyphs(*memo), shapedGlyphs(QStringLiteral("病史ئۇيغۇر"), memo->font()));
}

// How a plain text editor draws its text: where each line starts and ends,
// each glyph and where it stands, the vertical scroll bar, and the pixels.
struct Drawn {
    QList<QPair<int, int>> lines;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    int scrollValue = 0, scrollMaximum = 0, scrollPage = 0;
    QImage pixels;
};

Drawn drawnBy(QPlainTextEdit& edit) {
    Drawn drawn;
    // Painting lays out what it draws.
    drawn.pixels = edit.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) {
        edit.document()->documentLayout()->blockBoundingRect(b);
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            drawn.lines << qMakePair(b.position() + line.textStart(), line.textLength());
            for (const QGlyphRun& run : line.glyphRuns()) {
                drawn.glyphs << run.glyphIndexes();
                drawn.positions << run.positions();
            }
        }
    }
    drawn.scrollValue = edit.verticalScrollBar()->value();
    drawn.scrollMaximum = edit.verticalScrollBar()->maximum();
    drawn.scrollPage = edit.verticalScrollBar()->pageStep();
    return drawn;
}

// `memo` draws its text as a new editor given that text draws it, in the
// memo's font (as its document lays it out), size and scroll bars.
void expectDrawnAsAFreshEditor(ui::DBMemo& memo) {
    QPlainTextEdit fresh;
    fresh.setFocusPolicy(Qt::NoFocus);  // no caret drawn, as in the memo without focus
    fresh.setFont(memo.document()->defaultFont());
    fresh.setPalette(memo.palette());
    fresh.setLineWrapMode(memo.lineWrapMode());
    fresh.setHorizontalScrollBarPolicy(memo.horizontalScrollBarPolicy());
    fresh.setVerticalScrollBarPolicy(memo.verticalScrollBarPolicy());
    fresh.resize(memo.size());
    fresh.setPlainText(memo.toPlainText());
    fresh.show();
    // The memo's window then loses the focus: no caret blinks in the memo.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
    const Drawn want = drawnBy(fresh), got = drawnBy(memo);
    EXPECT_EQ(got.lines, want.lines);
    EXPECT_EQ(got.glyphs, want.glyphs);
    EXPECT_EQ(got.positions, want.positions);
    EXPECT_EQ(got.scrollValue, 0);
    EXPECT_EQ(got.scrollMaximum, want.scrollMaximum);
    EXPECT_GT(want.scrollMaximum, 0);  // the note scrolls
    EXPECT_EQ(got.scrollPage, want.scrollPage);
    EXPECT_TRUE(got.pixels == want.pixels);
}

// Typing and an input method's text after a move land where the cursor is
// put; the row is then left as it was.
void expectTypingLandsAtTheCursor(ui::DBMemo& memo, data::Table& table, int at) {
    const QString before = memo.toPlainText();
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(at);
    memo.setTextCursor(cursor);
    memo.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(memo.window()));
    memo.setFocus();
    QTest::keyClicks(&memo, "x");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("药"));
    QApplication::sendEvent(&memo, &commit);
    EXPECT_EQ(QString::fromStdString(table.fieldByName("Notes").asString()), before.left(at) + "x药" + before.mid(at));
    EXPECT_EQ(memo.textCursor().position(), at + 2);
    table.cancel();
    memo.clearFocus();
    ASSERT_EQ(memo.toPlainText(), before);
}

// Each row's note is drawn as a fresh editor draws it, line for line and
// glyph for glyph, from its start whatever the view showed before, in a memo
// in view and in one on a window kept hidden while the rows change and shown
// afterwards (again after hiding it); typing after the move lands where the
// cursor is.
TEST_F(Bound, MemoDrawsEachRowsNoteAsAFreshEditorWouldShownOrHidden) {
    const QString texts[] = {
        QStringLiteral("头晕乏力一月余，伴心悸气短，活动后加重，休息后可缓解。无胸痛，无发热。").repeated(3),
        QStringLiteral("硫酸亚铁片 0.3g tid 饭后；BP 120/80 mmHg, HR 72 bpm; recheck in two weeks. ").repeated(3),
        QStringLiteral("ئۇيغۇرچە خەت يېزىقى، بىمارنىڭ ئەھۋالى ياخشى، دورىنى ۋاقتىدا ئىچىش كېرەك. ").repeated(3),
    };
    build({"甲", "乙", "丙"});
    {
        auto db = store::Database::open(dir);
        for (int id = 1; id <= 3; ++id)
            db->query("UPDATE people SET Notes = ?1 WHERE Id = ?2",
                      {store::Value(texts[id - 1].toStdString()), store::Value(id)});
    }
    ui::Form window;
    auto* hidden = new ui::DBMemo(&window);
    hidden->setGeometry(0, 0, 150, 90);
    hidden->setDataSource(source.get());
    hidden->setDataField("Notes");
    window.resize(160, 100);
    table->refresh();
    memo->clearFocus();
    for (int row : {1, 2, 0}) {
        SCOPED_TRACE(row);
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        table->moveTo(row);
        ASSERT_EQ(memo->toPlainText(), texts[row]);
        ASSERT_EQ(hidden->toPlainText(), texts[row]);
        expectDrawnAsAFreshEditor(*memo);
        expectTypingLandsAtTheCursor(*memo, *table, 7);
    }
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        table->moveTo(1);
        table->moveTo(shown ? 0 : 2);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(hidden->toPlainText(), texts[shown ? 0 : 2]);
        expectDrawnAsAFreshEditor(*hidden);
        expectTypingLandsAtTheCursor(*hidden, *table, 9);
        hidden->verticalScrollBar()->setValue(hidden->verticalScrollBar()->maximum());
        window.hide();
    }
}

TEST_F(Bound, MemoFollowsARebindingOfItsField) {
    build({"甲"});
    memo->setDataField("Name");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("甲"));
    memo->setDataField("nosuchfield");
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    QTest::keyClicks(memo, "x");  // no field: typing changes nothing
    EXPECT_EQ(table->state(), data::State::Browse);
}

TEST_F(Bound, MemoOverAReadOnlyResultRefusesTypingWithoutAMessage) {
    build({"甲"});
    data::Query query(*session);
    query.setSql("SELECT Id, Name FROM people");
    data::DataSource results(&query);
    query.open();
    memo->setDataSource(&results);
    memo->setDataField("Name");
    ASSERT_EQ(memo->toPlainText(), QStringLiteral("甲"));
    memo->setFocus();
    QTest::keyClicks(memo, "x");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("甲"));
    EXPECT_TRUE(user.messages.empty());
    memo->setDataSource(nullptr);
}

TEST_F(Bound, PastedBitmapIsStoredWithTheHeaderWhenTheRowIsLeft) {
    build({"甲", "乙"});
    QGuiApplication::clipboard()->setImage(redSquare());
    image->setFocus();
    QTest::keyClick(image, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table->state(), data::State::Edit);
    EXPECT_EQ(image->picture().size(), QSize(4, 4));
    EXPECT_TRUE(table->fieldByName("Pic").isNull());  // reaches the field when the row is written
    table->next();
    const store::Value stored = storedPicture(1);
    ASSERT_TRUE(stored.isBlob());
    const store::Blob& b = stored.asBlob();
    ASSERT_GT(b.size(), 8u);
    EXPECT_EQ((store::Blob(b.begin(), b.begin() + 4)), (store::Blob{1, 0, 0, 1}));
    EXPECT_EQ(ui::picture::bitmapOf(b), bmpOf(redSquare()));
    EXPECT_TRUE(image->picture().isNull());  // the second row has none
    table->prior();
    EXPECT_EQ(image->picture().size(), QSize(4, 4));
}

TEST_F(Bound, PastingTextDoesNothing) {
    build({"甲"});
    QGuiApplication::clipboard()->setText(QStringLiteral("不是图片"));
    image->setFocus();
    QTest::keyClick(image, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_FALSE(image->pasteFromClipboard());
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_TRUE(image->picture().isNull());
}

TEST_F(Bound, PastingIntoAnEmptyTableStartsARowAndEscOrCancelDropThePicture) {
    build({});
    QGuiApplication::clipboard()->setImage(redSquare());
    EXPECT_TRUE(image->pasteFromClipboard());
    EXPECT_EQ(table->state(), data::State::Insert);
    image->setFocus();
    QTest::keyClick(image, Qt::Key_Escape);
    EXPECT_TRUE(image->picture().isNull());
    EXPECT_FALSE(image->hasPendingPicture());
    EXPECT_TRUE(image->pasteFromClipboard());
    table->cancel();
    EXPECT_TRUE(image->picture().isNull());
    EXPECT_TRUE(image->pasteFromClipboard());
    table->fieldByName("Name").setAsString("新");
    table->post();
    EXPECT_EQ(storedNames(), std::vector<std::string>{"新"});
    EXPECT_TRUE(storedPicture(1).isBlob());
}

TEST_F(Bound, CutEmptiesTheFieldWhenTheRowIsWritten) {
    openWith({"甲"});
    storePicture(1, ui::picture::store(bmpOf(redSquare())));
    table->refresh();
    bind();
    ASSERT_FALSE(image->picture().isNull());
    image->setFocus();
    QTest::keyClick(image, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(image->picture().isNull());
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 4));
    table->post();
    EXPECT_TRUE(storedPicture(1).isNull());
}

TEST_F(Bound, StoredPicturesWithAndWithoutHeaderAndBadOnes) {
    const store::Blob bmp = bmpOf(redSquare());
    store::Blob mismatched = ui::picture::store(bmp);
    mismatched[4] += 1;  // the length no longer matches: read from the first byte, which is no bitmap
    const struct {
        const char* name;
        store::Blob stored;
        bool shown;
    } cases[] = {
        {"with header", ui::picture::store(bmp), true},
        {"without header", bmp, true},
        {"header length mismatched", mismatched, false},
        {"truncated bitmap", store::Blob(bmp.begin(), bmp.begin() + 20), false},
        {"garbage", store::Blob(40, 0x7f), false},
    };
    openWith({"甲", "乙"});
    bind();
    for (const auto& c : cases) {
        user.messages.clear();
        storePicture(2, c.stored);
        table->first();
        table->refresh();
        table->next();
        QCoreApplication::processEvents();  // a bad picture is reported after the move
        EXPECT_EQ(!image->picture().isNull(), c.shown) << c.name;
        EXPECT_EQ(user.messages.size(), c.shown ? 0u : 1u) << c.name;
        EXPECT_EQ(table->currentRow(), 1) << c.name;
        EXPECT_EQ(table->state(), data::State::Browse) << c.name;
    }
}

// A window's data sources are members that go before its controls.
TEST_F(Bound, ControlsOutliveTheirDataSource) {
    build({"甲"});
    auto* grid = new ui::DBGrid(&form);
    auto* nav = new ui::DBNavigator(&form);
    grid->setDataSource(source.get());
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    nav->setDataSource(source.get());
    memo->setDataField("Name");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    source.reset();
    EXPECT_EQ(grid->dataSource(), nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(nav->dataSource(), nullptr);
    EXPECT_FALSE(nav->button(ui::NavNext)->isEnabled());
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    QTest::keyClicks(memo, "x");
    nav->press(ui::NavInsert);
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_TRUE(user.messages.empty());
}

// Pictures beyond the limit of outside input are refused with a message,
// not decoded: a stored file too large, a small file that describes a huge
// picture, a pasted bitmap too large. A small limit stands in for 64 MB.
TEST_F(Bound, PicturesBeyondTheInputLimitAreRefusedWithAMessage) {
    struct Limit {
        explicit Limit(std::uint64_t bytes) { store::setInputLimit(bytes); }
        ~Limit() { store::setInputLimit(store::kDefaultInputLimit); }
    };
    QImage big(40, 40, QImage::Format_RGB32);  // 6,400 bytes decoded
    big.fill(Qt::blue);
    const store::Blob bigFile = ui::picture::store(bmpOf(big));
    // A 4 x 4 bitmap whose header claims 40000 x 40000 pixels.
    store::Blob claimsHuge = bmpOf(redSquare());
    const std::uint32_t side = 40000;
    for (int i = 0; i < 4; ++i) {
        claimsHuge[18 + i] = static_cast<unsigned char>(side >> (8 * i));
        claimsHuge[22 + i] = static_cast<unsigned char>(side >> (8 * i));
    }
    openWith({"甲", "乙"});
    bind();
    const Limit limit(2000);
    const struct {
        const char* name;
        store::Blob stored;
    } cases[] = {{"file too large", bigFile}, {"picture too large", claimsHuge}};
    for (const auto& c : cases) {
        user.messages.clear();
        storePicture(2, c.stored);
        table->first();
        table->refresh();
        table->next();
        QCoreApplication::processEvents();
        EXPECT_TRUE(image->picture().isNull()) << c.name;
        ASSERT_EQ(user.messages.size(), 1u) << c.name;
        EXPECT_TRUE(user.messages.front().contains(QStringLiteral("too large"))) << user.messages.front().toStdString();
        EXPECT_EQ(table->state(), data::State::Browse) << c.name;
    }
    // Within the limit the same stored picture shows.
    storePicture(1, ui::picture::store(bmpOf(redSquare())));
    table->first();
    table->refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(image->picture().isNull());

    user.messages.clear();
    QGuiApplication::clipboard()->setImage(big);
    image->setFocus();
    QTest::keyClick(image, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_TRUE(user.messages.front().contains(QStringLiteral("too large"))) << user.messages.front().toStdString();
    EXPECT_EQ(table->state(), data::State::Browse);
    EXPECT_EQ(image->picture().size(), QSize(4, 4));
}
