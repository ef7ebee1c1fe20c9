// Printing in casebook: the visit record and the prescription slip of the
// main window and the reminder window's call list, each taken from the print
// preview as a PDF file and read back as text.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <functional>
#include <optional>

#include "casebook/Unitbinglidj.h"
#include "casebook/Unittsfzbr.h"
#include "platform/print/preview.h"
#include "platform/store/date.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/edit.h"
#include "platform/ui/groupbox.h"
#include "platform/ui/picture_format.h"
#include "tests/casebook/fixture.h"
#include "tests/support/pdf_text.h"

namespace casebook_test {
namespace {

using testsupport::holds;
using testsupport::PdfFacts;

const char* const kNoPatient = "没有当前病人，无法打印。";
const char* const kNoVisit = "当前病人还没有病历，无法打印。";

store::Blob storedPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return ui::picture::store(ui::picture::Bytes(bytes.begin(), bytes.end()));
}

class PrintTest : public CasebookTest {
protected:
    // Runs `action`; every print preview it opens is saved as PDF and read
    // back. `inWindow` acts on another modal window opened on the way (the
    // reminder list).
    std::vector<PdfFacts> printed(const std::function<void()>& action,
                                  const std::function<void(QWidget*)>& inWindow = {}) {
        std::vector<PdfFacts> pdfs;
        previewPages.clear();
        ui::seams().modalWindow = [&](QWidget* w) {
            if (auto* preview = dynamic_cast<print::PreviewWindow*>(w)) {
                previewPages.push_back(preview->pageCount());
                const QString path = QString::fromStdString(dir()) + QStringLiteral("/print%1.pdf").arg(pdfs.size());
                preview->saveAsPdf(path);
                pdfs.push_back(testsupport::readPdf(path.toStdString()));
            } else if (inWindow) {
                inWindow(w);
            }
            w->close();
        };
        action();
        return pdfs;
    }
    void activate(QWidget* w) {
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
    void pressCtrlP(QWidget* w, bool shift = false) {
        activate(w);
        QTest::keyClick(w, Qt::Key_P, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    }

    const Values patient = {{"Xm", "张三丰"},       {"Xb", "男"},
                            {"Nl", 45},             {"Lxdh", "13800138000"},
                            {"Txdz", "和平里七区十六号楼"}, {"Gzdw", "东城第一机床厂"}};
    Values visit(const char* sfdybc) const {
        return {{"Lzrq", day(2007, 7, 18)},   {"Jzys", "李大夫"},
                {"Zhsu", "头痛三天"},          {"Xbs", "现病史：反复头痛半年"},
                {"Jcsj", "检查所见：血压偏高"}, {"Zhengduan", "诊断：原发性高血压"},
                {"Zhiliao", "治疗：低盐饮食"},  {"Chufang", "处方：硝苯地平缓释片"},
                {"Liaocheng", 14},             {"Fzyysj", day(2007, 8, 1)},
                {"Bcwz", "肝胆脾"},            {"Bcjg", "脂肪肝轻度"},
                {"Bcjy", "三个月后复查"},       {"Sfdybc", sfdybc},
                {"Ywjl", storedPicture()}};
    }
    std::vector<int> previewPages;
};

int imagesIn(const std::string& pdf) {
    const auto r = testsupport::runCommand({"pdfimages", "-list", pdf});
    int lines = 0;
    for (char c : r.output) lines += c == '\n';
    return std::max(0, lines - 2);  // two title lines
}

TEST_F(PrintTest, VisitRecordHoldsEveryFieldAndTheUltrasoundOnlyWhenAsked) {
    const struct {
        const char* sfdybc;
        bool ultrasound;
    } cases[] = {{"是", true}, {"否", false}, {"", false}};
    const char* const ultrasoundValues[] = {"肝胆脾", "脂肪肝轻度", "三个月后复查", "B超位置", "B超结果", "B超建议"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sfdybc);
        freshStore();
        const int id = addPatient(patient);
        addVisit(id, visit(c.sfdybc));
        auto& w = openMain();
        const auto pdfs = printed([&] { pressCtrlP(&w); });
        ASSERT_EQ(pdfs.size(), 1u);
        const PdfFacts& pdf = pdfs.front();
        EXPECT_TRUE(pdf.fontsEmbedded);
        for (const char* v : {"安和诊所", "门诊病历", "张三丰", "男", "45", "13800138000", "和平里七区十六号楼",
                              "2007-07-18", "李大夫", "头痛三天", "现病史：反复头痛半年", "检查所见：血压偏高",
                              "诊断：原发性高血压", "治疗：低盐饮食", "处方：硝苯地平缓释片", "14", "2007-08-01",
                              "病历号", "姓名", "性别", "年龄", "联系电话", "通讯地址", "来诊日期", "经治医生",
                              "复诊预约时间", "打印日期：2007-07-20"})
            EXPECT_TRUE(holds(pdf, QString::fromUtf8(v))) << v;
        EXPECT_TRUE(holds(pdf, QStringLiteral("病历号：%1").arg(id)));
        for (const char* v : ultrasoundValues) EXPECT_EQ(holds(pdf, QString::fromUtf8(v)), c.ultrasound) << v;
        EXPECT_EQ(imagesIn(dir() + "/print0.pdf") > 0, c.ultrasound);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_EQ(previewPages, std::vector<int>{1});
        EXPECT_NE(pdf.pageSize.find("(A4)"), std::string::npos);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(PrintTest, AThumbnailThatCannotBeReadPrintsANoteAndTheRestOfTheRecord) {
    const int id = addPatient(patient);
    Values v = visit("是");
    for (auto& [name, value] : v)
        if (name == "Ywjl") value = store::Blob{'B', 'M', 1, 2, 3, 4, 5};
    addVisit(id, v);
    auto& w = openMain();
    messages.clear();  // the picture pane reports what it cannot show
    const auto pdfs = printed([&] { w.PrintVisitRecord(); });
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_TRUE(holds(pdfs.front(), QStringLiteral("(图片无法读取)")));
    for (const char* v : {"肝胆脾", "脂肪肝轻度", "三个月后复查", "处方：硝苯地平缓释片"})
        EXPECT_TRUE(holds(pdfs.front(), QString::fromUtf8(v))) << v;
}

TEST_F(PrintTest, MarkupInAValuePrintsAsTyped) {
    const char* const typed[] = {"<b>王&", "<img src=x.png> & <b>粗</b>", "&amp; &lt;script&gt;",
                                 "<a href=\"http://x\">链接</a>"};
    const int id = addPatient({{"Xm", typed[0]}});
    addVisit(id, {{"Zhsu", typed[1]}, {"Xbs", typed[2]}, {"Chufang", typed[3]}});
    auto& w = openMain();
    for (bool prescription : {false, true}) {
        const auto pdfs = printed([&] { prescription ? w.PrintPrescription() : w.PrintVisitRecord(); });
        ASSERT_EQ(pdfs.size(), 1u);
        EXPECT_TRUE(holds(pdfs.front(), QString::fromUtf8(typed[0])));
        EXPECT_TRUE(holds(pdfs.front(), QString::fromUtf8(typed[3])));
        if (!prescription) {
            for (const char* t : typed) EXPECT_TRUE(holds(pdfs.front(), QString::fromUtf8(t))) << t;
        }
    }
}

TEST_F(PrintTest, ALongRecordContinuesOverPagesWithTheHeaderOnEach) {
    const int id = addPatient(patient);
    QString history = QStringLiteral("现病史：");
    for (int i = 1; i <= 150; ++i) history += QStringLiteral("第%1日头痛加重，夜间明显，服药后稍缓解。\r\n").arg(i);
    Values v = visit("是");
    v.push_back({"Xbs", history.toStdString()});
    addVisit(id, v);
    auto& w = openMain();
    const auto pdfs = printed([&] { w.PrintVisitRecord(); });
    ASSERT_EQ(pdfs.size(), 1u);
    const PdfFacts& pdf = pdfs.front();
    EXPECT_GE(pdf.pages, 3);
    EXPECT_EQ(previewPages, std::vector<int>{pdf.pages});
    EXPECT_EQ(testsupport::occurrences(pdf.text, QStringLiteral("病历号：%1").arg(id).toStdString()), pdf.pages);
    for (int i : {1, 75, 150}) EXPECT_TRUE(holds(pdf, QStringLiteral("第%1日头痛加重").arg(i))) << i;
    // What follows the long note is still printed whole.
    for (const char* after : {"处方：硝苯地平缓释片", "三个月后复查"}) EXPECT_TRUE(holds(pdf, QString::fromUtf8(after)));
    EXPECT_TRUE(holds(pdf, QStringLiteral("第 %1 页 / 共 %1 页").arg(pdf.pages)));
}

TEST_F(PrintTest, APendingVisitIsWrittenFirstAndItsRulesRun) {
    const int id = addPatient(patient);
    const int visitId = addVisit(id, {{"Zhsu", "旧的自述"}, {"Xbs", "现病史："}, {"Lzrq", day(2007, 7, 1)}});
    auto& w = openMain();
    w.TableBingli->edit();
    w.TableBingliZhsu->setAsString("改过的自述");
    w.TableBingliFzyysj->setAsDate(day(2007, 9, 9));
    // Text typed into a note pane, the keys pressed there.
    activate(&w);
    w.DBMemoXbs->setFocus();
    QTest::keyClicks(w.DBMemoXbs, QStringLiteral("abc"));
    const auto pdfs = printed([&] { QTest::keyClick(w.DBMemoXbs, Qt::Key_P, Qt::ControlModifier); });
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(visitValue(visitId, "Zhsu").asText(), "改过的自述");
    EXPECT_NE(visitValue(visitId, "Xbs").asText().find("abc"), std::string::npos);
    // The after-post rule carried the follow-up date to the patient.
    EXPECT_EQ(patientValue(id, "Fzyysj").asInt(), day(2007, 9, 9));
    EXPECT_TRUE(holds(pdfs.front(), QStringLiteral("改过的自述")));
    EXPECT_TRUE(holds(pdfs.front(), QStringLiteral("abc")));
    EXPECT_FALSE(holds(pdfs.front(), QStringLiteral("旧的自述")));
}

TEST_F(PrintTest, AWriteThatIsRefusedPrintsNothing) {
    const int id = addPatient(patient);
    addVisit(id, visit("否"));
    auto& w = openMain();
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("13900000000");
    changePatient(id, "Lxdh", store::Value(std::string("另一台电脑改的")));
    const auto pdfs = printed([&] { pressCtrlP(&w); });
    EXPECT_TRUE(pdfs.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().text.indexOf(QStringLiteral("another user")), -1) << messages.front().text.toStdString();
    EXPECT_TRUE(w.Tablebingren->editing());
    EXPECT_EQ(patientValue(id, "Lxdh").asText(), "另一台电脑改的");
}

TEST_F(PrintTest, NoPatientOrNoVisitIsToldAndNothingPrinted) {
    const struct {
        bool patient;
        const char* message;
    } cases[] = {{false, kNoPatient}, {true, kNoVisit}};
    for (const auto& c : cases) {
        for (bool prescription : {false, true}) {
            SCOPED_TRACE(c.message);
            freshStore();
            if (c.patient) addPatient(patient);
            auto& w = openMain();
            messages.clear();
            const auto pdfs = printed([&] { pressCtrlP(&w, prescription); });
            EXPECT_TRUE(pdfs.empty());
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages.front().text, QString::fromUtf8(c.message));
            EXPECT_EQ(messages.front().caption, QString::fromUtf8(kCasebookTitle));
        }
    }
}

TEST_F(PrintTest, PrescriptionSlipOnA5) {
    const int id = addPatient(patient);
    addVisit(id, visit("是"));
    auto& w = openMain();
    const auto pdfs = printed([&] { pressCtrlP(&w, true); });
    ASSERT_EQ(pdfs.size(), 1u);
    const PdfFacts& pdf = pdfs.front();
    EXPECT_NE(pdf.pageSize.find("(A5)"), std::string::npos) << pdf.pageSize;
    for (const char* v : {"安和诊所", "处方笺", "张三丰", "男", "45", "2007-07-18", "处方：硝苯地平缓释片", "李大夫"})
        EXPECT_TRUE(holds(pdf, QString::fromUtf8(v))) << v;
    // The slip is the prescription alone.
    for (const char* v : {"和平里七区十六号楼", "诊断：原发性高血压", "脂肪肝轻度"})
        EXPECT_FALSE(holds(pdf, QString::fromUtf8(v))) << v;
    EXPECT_TRUE(pdf.fontsEmbedded);
}

// The button takes free space in the lookup box, moves nothing, and its
// letter P is nobody else's.
TEST_F(PrintTest, PrintButtonSitsInFreeSpaceOfTheLookupBox) {
    const int id = addPatient(patient);
    addVisit(id, visit("否"));
    auto& w = openMain();
    ASSERT_NE(w.BitBtnDayin, nullptr);
    EXPECT_EQ(w.BitBtnDayin->parentWidget(), static_cast<QWidget*>(w.GroupBox1));
    EXPECT_EQ(w.BitBtnDayin->caption(), QStringLiteral("打印(&P)"));
    const QRect button = w.BitBtnDayin->geometry();
    EXPECT_LE(button.right(), 1024 - 8) << "inside the box at the window's design width";
    EXPECT_LE(button.bottom(), w.GroupBox1->height());
    for (QWidget* other : {static_cast<QWidget*>(w.Label1), static_cast<QWidget*>(w.Editblhxm),
                           static_cast<QWidget*>(w.BitBtnczxm), static_cast<QWidget*>(w.BitBtnTsfz)})
        EXPECT_FALSE(button.intersects(other->geometry())) << other->objectName().toStdString();
    EXPECT_GE(button.width(), w.BitBtnDayin->fontMetrics().horizontalAdvance(QStringLiteral("打印(P)")) + 2);
    activate(&w);
    EXPECT_EQ(ui::acceleratorTarget(&w, u'P'), static_cast<QWidget*>(w.BitBtnDayin));
    EXPECT_EQ(ui::acceleratorTarget(&w, u'T'), static_cast<QWidget*>(w.BitBtnTsfz));

    EXPECT_EQ(printed([&] { QTest::mouseClick(w.BitBtnDayin, Qt::LeftButton); }).size(), 1u);
    EXPECT_EQ(printed([&] { QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier); }).size(), 1u);
}

// The call list holds exactly the patients the reminder lists (those due
// tomorrow), in its order, with what was recorded for them and a box to tick.
TEST_F(PrintTest, CallListHoldsExactlyTomorrowsPatientsInTheListsOrder) {
    addPatient({{"Xm", "今天甲"}, {"Fzyysj", today()}, {"Lxdh", "1111"}});
    const int due1 = addPatient({{"Xm", "明天乙"}, {"Fzyysj", today() + 1}, {"Lxdh", "2222"},
                                 {"Sfylxfz", "是"}, {"Dfhf", "按时复诊"}});
    addPatient({{"Xm", "后天丙"}, {"Fzyysj", today() + 2}, {"Lxdh", "3333"}});
    addPatient({{"Xm", "没约丁"}, {"Lxdh", "4444"}});
    const int due2 = addPatient({{"Xm", "明天戊"}, {"Fzyysj", today() + 1}, {"Lxdh", "5555"}});
    auto& w = openMain();
    const auto pdfs = printed([&] { QTest::mouseClick(w.BitBtnTsfz, Qt::LeftButton); },
                              [&](QWidget* reminder) {
                                  ASSERT_NE(dynamic_cast<TFormtsfzbr*>(reminder), nullptr);
                                  pressCtrlP(reminder);
                              });
    ASSERT_EQ(pdfs.size(), 1u);
    const PdfFacts& pdf = pdfs.front();
    for (const char* v : {"明日复诊病人", "复诊日期：2007-07-21", "明天乙", "2222", "按时复诊", "明天戊", "5555",
                          "已提示", "对方回复", "联系电话", "□", "2007-07-21"})
        EXPECT_TRUE(holds(pdf, QString::fromUtf8(v))) << v;
    for (const char* v : {"今天甲", "1111", "后天丙", "3333", "没约丁", "4444"})
        EXPECT_FALSE(holds(pdf, QString::fromUtf8(v))) << v;
    EXPECT_EQ(testsupport::occurrences(pdf.text, "□"), 2);
    EXPECT_LT(pdf.text.find("明天乙"), pdf.text.find("明天戊"));
    EXPECT_LT(due1, due2);
    EXPECT_TRUE(holds(pdf, QStringLiteral("共 2 位病人")));
}

}  // namespace
}  // namespace casebook_test
