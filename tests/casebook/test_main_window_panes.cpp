// The main window's double-clicks: the picture pane pasting from the
// clipboard and showing stored pictures, the note panes showing the record
// detail window, the grids opening the all-patients and visit history windows.
#include <QApplication>
#include <algorithm>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "casebook/UnitBinglixq.h"
#include "casebook/UnitBingren.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/Unitjzlc.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "tests/casebook/fixture.h"

namespace casebook_test {
namespace {

QImage smallPicture() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

store::Blob bmpFile(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return store::Blob(bytes.begin(), bytes.end());
}

store::Blob withHeader(const store::Blob& file, std::uint32_t length) {
    store::Blob out(8 + file.size());
    out[0] = 0x01;  // count 1
    out[3] = 0x01;  // type 0x0100
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(4 + i)] = static_cast<unsigned char>(length >> (8 * i));
    std::copy(file.begin(), file.end(), out.begin() + 8);
    return out;
}

void doubleClick(QWidget* widget) { QTest::mouseDClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

using PanesTest = CasebookTest;

TEST_F(PanesTest, PasteWithoutABitmapOnTheClipboardChangesNothing) {
    const int p = addPatient({{"Xm", "甲"}});
    addVisit(p);
    auto& w = openMain();
    QApplication::clipboard()->setText(QStringLiteral("不是图片"));
    doubleClick(w.DBImage1);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    EXPECT_TRUE(w.DBImage1->picture().isNull());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PanesTest, PastedPictureStartsAVisitAndIsStoredWithItsHeader) {
    const int p = addPatient({{"Xm", "甲"}});
    auto& w = openMain();
    QApplication::clipboard()->setImage(smallPicture());
    doubleClick(w.DBImage1);
    ASSERT_EQ(w.TableBingli->state(), data::State::Insert);
    EXPECT_EQ(w.TableBingliBrid->asInteger(), p);
    EXPECT_EQ(w.TableBingliXbs->asString(), "现病史：");
    EXPECT_FALSE(w.DBImage1->picture().isNull());
    EXPECT_EQ(visitCount(), 0);  // nothing written before Post

    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
    const auto visits = visitIdsOf(p);
    ASSERT_EQ(visits.size(), 1u);
    const store::Value stored = visitValue(static_cast<int>(visits[0]), "Ywjl");
    ASSERT_TRUE(stored.isBlob());
    const store::Blob& bytes = stored.asBlob();
    ASSERT_GT(bytes.size(), 8u + 54u);
    EXPECT_EQ((store::Blob{bytes.begin(), bytes.begin() + 4}), (store::Blob{0x01, 0x00, 0x00, 0x01}));
    const std::uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
    EXPECT_EQ(length, bytes.size() - 8);
    EXPECT_EQ(bytes[8], 'B');
    EXPECT_EQ(bytes[9], 'M');
}

TEST_F(PanesTest, StoredPicturesAreShownOrRefused) {
    const store::Blob file = bmpFile(smallPicture());
    const struct {
        const char* name;
        store::Blob stored;
        bool shown;
    } cases[] = {
        {"with its header", withHeader(file, static_cast<std::uint32_t>(file.size())), true},
        {"bitmap file alone", file, true},
        // A header whose length does not match is no header: the whole field
        // is read as a bitmap file, which it is not.
        {"header length off by one", withHeader(file, static_cast<std::uint32_t>(file.size() + 1)), false},
        {"header length past the field", withHeader(file, 0xfffffff0u), false},
        {"garbage", store::Blob{'B', 'M', 0xff, 0xff, 0xff, 0x7f, 0, 1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        messages.clear();
        const int p = addPatient({{"Xm", "甲"}});
        addVisit(p, {{"Ywjl", store::Value(c.stored)}});
        auto& w = openMain();
        EXPECT_EQ(!w.DBImage1->picture().isNull(), c.shown);
        EXPECT_EQ(messages.empty(), c.shown);
        if (!messages.empty()) {
            EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
        }
        EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
        // The program goes on: the visit can still be edited and written.
        w.TableBingli->edit();
        w.TableBingliZhsu->setAsString("复查");
        w.TableBingli->post();
        EXPECT_EQ(visitValue(static_cast<int>(visitIdsOf(p)[0]), "Zhsu"), store::Value("复查"));
    }
}

TEST_F(PanesTest, NotePanesShowTheRecordDetailWindow) {
    const int named = addPatient({{"Xm", "张三"}});
    addVisit(named, {{"Xbs", "咳嗽三天"}, {"Zhiliao", "休息"}, {"Chufang", "止咳糖浆"}});
    const int unnamed = addPatient({});
    addVisit(unnamed, {{"Zhengduan", "感冒"}});
    auto& w = openMain();
    ASSERT_NE(w.Formblxq, nullptr);
    EXPECT_FALSE(w.Formblxq->isVisible());

    const struct {
        int patient;
        ui::DBMemo* pane;
        const char* caption;
        const char* field;
        const char* text;
    } cases[] = {
        {named, w.DBMemoXbs, "张三:病历详情-现病史", "xbs", "咳嗽三天"},
        {named, w.DBMemoZhiliao, "张三:病历详情-治疗", "Zhiliao", "休息"},
        {named, w.DBMemoChufang, "张三:病历详情-处方", "Chufang", "止咳糖浆"},
        {unnamed, w.DBMemoJcsj, ":病历详情-检查所见", "Jcsj", ""},
        {unnamed, w.DBMemoZhengduan, ":病历详情-诊断", "Zhengduan", "感冒"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(w.Tablebingren->locate("Id", store::Value(c.patient)));
        doubleClick(c.pane->viewport());
        EXPECT_TRUE(w.Formblxq->isVisible());
        EXPECT_EQ(w.Formblxq->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w.Formblxq->DBMemo1->dataField(), QLatin1String(c.field));
        EXPECT_EQ(w.Formblxq->DBMemo1->toPlainText(), QString::fromUtf8(c.text));
    }
    int detailWindows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (dynamic_cast<TFormblxq*>(top)) ++detailWindows;
    EXPECT_EQ(detailWindows, 1);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(PanesTest, GridDoubleClicksOpenTheirWindowsModallyAndFreeThem) {
    const int p = addPatient({{"Xm", "甲"}});
    addVisit(p);
    auto& w = openMain();
    const struct {
        ui::DBGrid* grid;
        std::function<bool(QWidget*)> isExpected;
    } cases[] = {
        {w.DBGridBingren, [](QWidget* shown) { return dynamic_cast<TFormAllBingren*>(shown) != nullptr; }},
        {w.DBGridbingli, [](QWidget* shown) { return dynamic_cast<TFormjzlc*>(shown) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        QPointer<QWidget> shown;
        bool modal = false;
        ui::seams().modalWindow = [&](QWidget* window) {
            shown = window;
            modal = c.isExpected(window) && window->isVisible();
            window->close();
        };
        doubleClick(c.grid->viewport());
        EXPECT_TRUE(modal);
        EXPECT_TRUE(shown.isNull()) << "the window is freed after it closes";
    }
}

}  // namespace
}  // namespace casebook_test
