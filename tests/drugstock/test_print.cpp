// Printing in drugstock: the stock list and the stock-in and stock-out
// ledger, taken from the print preview as PDF files and read back as text,
// and the print button of the command strip.
#include <QApplication>
#include <QGroupBox>
#include <QTest>
#include <cmath>
#include <functional>

#include "platform/print/preview.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/application.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "tests/drugstock/fixture.h"
#include "tests/support/pdf_text.h"

namespace {

using dstest::StockTest;
using store::Value;
using testsupport::holds;
using testsupport::PdfFacts;

class PrintTest : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        ui::Application::setTitle(QStringLiteral("安和诊所药品管理软件  Z2007.7"));
    }
    std::vector<PdfFacts> printed(const std::function<void()>& action) {
        std::vector<PdfFacts> pdfs;
        ui::seams().modalWindow = [&](QWidget* w) {
            if (auto* preview = dynamic_cast<print::PreviewWindow*>(w)) {
                const QString path = QString::fromStdString(dir) + QStringLiteral("/print%1.pdf").arg(pdfs.size());
                preview->saveAsPdf(path);
                pdfs.push_back(testsupport::readPdf(path.toStdString()));
            }
            w->close();
        };
        action();
        return pdfs;
    }
    static void ctrlP(TFormcrk& f, bool shift = false) {
        QTest::keyClick(&f, Qt::Key_P, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    }
    // The words of the one laid-out line that holds `key`.
    static std::vector<std::string> row(const PdfFacts& pdf, const std::string& key) {
        const auto lines = testsupport::linesWith(pdf, key);
        EXPECT_EQ(lines.size(), 1u) << key << " in\n" << pdf.layout;
        return lines.empty() ? std::vector<std::string>{} : testsupport::wordsOf(lines.front());
    }
};

TEST_F(PrintTest, StockListInCodeOrderWithItsTotalAsTheStoreHolds) {
    addDrug("C03", {{"Pingming", "维生素C"}, {"Guige", "100片"}, {"Changjia", "华北制药"}, {"Pihao", "P3"},
                    {"Kucun", 7}, {"Pjrkj", 10.0 / 3}, {"Pjckj", 4.5}});
    addDrug("A01", {{"Pingming", "<b>阿莫西林</b> & <img src=a.png>"}, {"Guige", "0.25g×24"},
                    {"Changjia", "石药集团"}, {"Pihao", "P1"}, {"Kucun", 120}, {"Pjrkj", 2.35}, {"Pjckj", 3.1}});
    addDrug("B02", {{"Pingming", "布洛芬"}, {"Kucun", -3}, {"Pjrkj", 1.2}});
    addDrug("B10", {{"Pingming", "新药"}});  // empty figures count as 0
    TFormcrk& f = shown();
    const auto pdfs = printed([&] { ctrlP(f); });
    ASSERT_EQ(pdfs.size(), 1u);
    const PdfFacts& pdf = pdfs.front();
    EXPECT_TRUE(pdf.fontsEmbedded);
    EXPECT_NE(pdf.pageSize.find("842 x 595"), std::string::npos) << pdf.pageSize;
    for (const char* v : {"安和诊所", "药品库存清单", "<b>阿莫西林</b> & <img src=a.png>", "0.25g×24", "石药集团",
                          "维生素C", "100片", "华北制药", "布洛芬", "新药", "药品编码", "库存金额", "合计",
                          "打印日期：2026-12-20"})
        EXPECT_TRUE(holds(pdf, QString::fromUtf8(v))) << v;

    // Code order, whatever order the rows were written in.
    const std::size_t a = pdf.text.find("A01"), b = pdf.text.find("B02"), b10 = pdf.text.find("B10"),
                      c = pdf.text.find("C03");
    EXPECT_LT(a, b);
    EXPECT_LT(b, b10);
    EXPECT_LT(b10, c);

    // The long name wraps in its cell; the figures stay on the row's first line.
    const auto a01 = row(pdf, "A01");
    ASSERT_GE(a01.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(a01.end() - 5, a01.end()),
              (std::vector<std::string>{"P1", "120", "2.35", "3.10", "282.00"}));
    EXPECT_EQ(row(pdf, "C03").back(), "23.33");
    EXPECT_EQ(row(pdf, "B02").back(), "-3.60");

    const double total = dstest::asDouble(value("SELECT SUM(IFNULL(Kucun, 0) * IFNULL(Pjrkj, 0)) FROM kucun"));
    const auto totalRow = row(pdf, "合计");
    ASSERT_FALSE(totalRow.empty());
    EXPECT_EQ(totalRow.back(), QString::number(total, 'f', 2).toStdString());
    EXPECT_EQ(totalRow.back(), "301.73");
}

TEST_F(PrintTest, APendingDrugRowIsWrittenBeforeTheListIsPrinted) {
    addDrug("A01", {{"Kucun", 2}, {"Pjrkj", 1.5}});
    TFormcrk& f = shown();
    f.Tablekucun->edit();
    f.TablekucunPingming->setAsString("改名的药");
    const auto pdfs = printed([&] { QTest::mouseClick(f.BitBtnDayin, Qt::LeftButton); });
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(value("SELECT Pingming FROM kucun").asText(), "改名的药");
    EXPECT_TRUE(holds(pdfs.front(), QStringLiteral("改名的药")));
}

TEST_F(PrintTest, LedgerOfTheCurrentDrugOrOfAllDrugsWithARunningStock) {
    addDrug("A01", {{"Pingming", "阿莫西林"}, {"Kucun", 11}});
    addDrug("B02", {{"Pingming", "布洛芬"}, {"Kucun", 1}});
    const int d1 = store::dayNumber(2026, 12, 1);
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A01"}, {"Rkriqi", d1}, {"Rkshuliang", 10},
                    {"Rkdanjia", 2.5}, {"Rkbz", "已记库存"}});
    add("ruku.DB", {{"Rkdbianhao", "R2"}, {"Bianma", "A01"}, {"Rkriqi", d1 + 4}, {"Rkshuliang", 5},
                    {"Rkdanjia", 3.0}, {"Rkbz", "<b>赠品</b>&"}});
    add("chuku.db", {{"Ckdbianhao", "C1"}, {"Bianma", "A01"}, {"Ckriqi", d1 + 2}, {"Ckshuliang", 4},
                     {"Ckdanjia", 4.0}, {"Ckbz", "已记库存"}});
    add("ruku.DB", {{"Rkdbianhao", "R9"}, {"Bianma", "B02"}, {"Rkriqi", d1}, {"Rkshuliang", 3},
                    {"Rkdanjia", 1.0}, {"Rkbz", "已记库存"}});
    add("chuku.db", {{"Ckdbianhao", "C9"}, {"Bianma", "B02"}, {"Ckriqi", d1 + 1}, {"Ckshuliang", 2},
                     {"Ckdanjia", 2.0}, {"Ckbz", "已记库存"}});
    TFormcrk& f = shown();
    ASSERT_EQ(f.TablekucunBianma->asString(), "A01");

    auto pdfs = printed([&] { ctrlP(f, true); });
    ASSERT_EQ(pdfs.size(), 1u);
    const PdfFacts& one = pdfs.front();
    EXPECT_EQ(row(one, "R1"), (std::vector<std::string>{"R1", "入库", "2026-12-01", "10", "2.50", "25.00", "已记库存", "10"}));
    EXPECT_EQ(row(one, "C1"), (std::vector<std::string>{"C1", "出库", "2026-12-03", "4", "4.00", "16.00", "已记库存", "6"}));
    EXPECT_EQ(row(one, "R2"), (std::vector<std::string>{"R2", "入库", "2026-12-05", "5", "3.00", "15.00", "<b>赠品</b>&", "11"}));
    EXPECT_LT(one.text.find("R1"), one.text.find("C1"));
    EXPECT_LT(one.text.find("C1"), one.text.find("R2"));
    EXPECT_TRUE(holds(one, QStringLiteral("账面库存：11")));
    for (const char* other : {"R9", "C9", "布洛芬"}) EXPECT_FALSE(holds(one, QString::fromUtf8(other))) << other;

    // Either show-all box prints every drug, each with its own running stock.
    for (ui::CheckBox* box : {f.CheckBoxQXRKXX, f.CheckBoxQXCKXX}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->isChecked());
        pdfs = printed([&] { ctrlP(f, true); });
        ASSERT_EQ(pdfs.size(), 1u);
        const PdfFacts& all = pdfs.front();
        EXPECT_EQ(row(all, "R2").back(), "11");
        EXPECT_EQ(row(all, "R9").back(), "3");
        EXPECT_EQ(row(all, "C9").back(), "1");
        EXPECT_TRUE(holds(all, QStringLiteral("布洛芬")));
        EXPECT_TRUE(holds(all, QStringLiteral("全部药品")));
        QTest::mouseClick(box, Qt::LeftButton);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PrintTest, LedgerWithoutADrugIsToldAndNothingPrinted) {
    TFormcrk& f = shown();
    const auto pdfs = printed([&] { ctrlP(f, true); });
    EXPECT_TRUE(pdfs.empty());
    EXPECT_EQ(messages, std::vector<std::string>{"没有当前药品，无法打印。"});
}

// The button takes the free gap of the strip, moves nothing, and takes no
// letter from another control; the strip's tab order stays as it was.
TEST_F(PrintTest, PrintButtonSitsInFreeSpaceOfTheStrip) {
    addDrug("A01");
    TFormcrk& f = shown();
    ASSERT_NE(f.BitBtnDayin, nullptr);
    EXPECT_EQ(f.BitBtnDayin->parentWidget(), static_cast<QWidget*>(f.GroupBox1));
    EXPECT_EQ(f.BitBtnDayin->caption(), QStringLiteral("打印(&P)"));
    const QRect button = f.BitBtnDayin->geometry();
    const QWidget* const strip[] = {f.DBNavigator1, f.EditBM,         f.BitBtnDWKC, f.BitBtnDWGYS,
                                    f.CheckBoxQXRKXX, f.CheckBoxQXCKXX, f.BitBtnDwrk, f.BitBtnDwck};
    for (const QWidget* other : strip)
        EXPECT_FALSE(button.intersects(other->geometry())) << other->objectName().toStdString();
    EXPECT_LE(button.bottom(), 57);
    // The caption fits inside the button's frame.
    EXPECT_LE(f.BitBtnDayin->fontMetrics().horizontalAdvance(QStringLiteral("打印(P)")), button.width() - 2);
    EXPECT_EQ(f.BitBtnDayin->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(ui::acceleratorTarget(&f, u'P'), static_cast<QWidget*>(f.BitBtnDayin));
    EXPECT_EQ(ui::acceleratorTarget(&f, u'K'), static_cast<QWidget*>(f.BitBtnDWKC));
    EXPECT_EQ(ui::acceleratorTarget(&f, u'G'), static_cast<QWidget*>(f.BitBtnDWGYS));

    EXPECT_EQ(printed([&] { QTest::keyClick(&f, Qt::Key_P, Qt::AltModifier); }).size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), f.EditBM) << "pressing by the accelerator does not move the focus";
}

}  // namespace
