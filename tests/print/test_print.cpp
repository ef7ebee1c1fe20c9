// The print room on its own: what a document holds reaches the PDF as plain
// text in an embedded font, on pages of the asked size, with the heading,
// title and running line on every page and the print date and page number
// at the foot; the preview window runs through the modal seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include "platform/print/document.h"
#include "platform/print/preview.h"
#include "platform/print/render.h"
#include "platform/store/date.h"
#include "platform/ui/seams.h"
#include "tests/support/pdf_text.h"

namespace {

using testsupport::holds;
using testsupport::occurrences;
using testsupport::readPdf;

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ui::seams().today = [] { return store::dayNumber(2007, 7, 20); };
    }
    void TearDown() override { ui::resetSeams(); }
    std::string pdf(print::Document& doc, const char* name = "doc.pdf") {
        const QString path = tmp.filePath(QString::fromLatin1(name));
        print::writePdf(doc, path);
        return path.toStdString();
    }
    QTemporaryDir tmp;
};

TEST_F(PrintTest, EveryTextPrintsLiterallyInAnEmbeddedChineseFont) {
    print::Document doc(QStringLiteral("安和诊所"), QStringLiteral("门诊病历"));
    doc.setRunningLine(QStringLiteral("病历号：7"));
    const QString markup[] = {QStringLiteral("<b>粗体</b>"), QStringLiteral("A & B &amp; C"),
                              QStringLiteral("<img src=\"file:///etc/passwd\">"),
                              QStringLiteral("<table><tr><td>x</td></tr></table>")};
    doc.addSection(markup[0]);
    doc.addFields({{QStringLiteral("姓名"), markup[1]}, {QStringLiteral("住址"), markup[2]}});
    doc.addNote(QStringLiteral("现病史"), markup[3]);
    doc.addTable({{QStringLiteral("列"), 50}, {QStringLiteral("值"), 50, print::Align::Right}},
                 {{markup[0], markup[1]}}, {QStringLiteral("合计"), QStringLiteral("12.50")});
    doc.addParagraph(markup[2]);

    const auto facts = readPdf(pdf(doc));
    for (const QString& m : markup) EXPECT_TRUE(holds(facts, m)) << m.toStdString();
    for (const char* text : {"安和诊所", "门诊病历", "病历号：7", "姓名", "现病史", "合计", "12.50",
                             "打印日期：2007-07-20", "第 1 页 / 共 1 页"})
        EXPECT_TRUE(holds(facts, QString::fromUtf8(text))) << text;
    EXPECT_TRUE(facts.fontsEmbedded);
    EXPECT_EQ(facts.pages, 1);
    EXPECT_NE(facts.pageSize.find("A4"), std::string::npos) << facts.pageSize;
}

TEST_F(PrintTest, PaperSizeAndOrientationAsAsked) {
    const struct {
        print::Paper paper;
        print::Orientation orientation;
        const char* size;
    } cases[] = {
        {print::Paper::A4, print::Orientation::Portrait, "595 x 842 pts (A4)"},
        {print::Paper::A5, print::Orientation::Portrait, "(A5)"},
        {print::Paper::A4, print::Orientation::Landscape, "842 x 595 pts (A4)"},
    };
    for (const auto& c : cases) {
        print::PageSetup page;
        page.paper = c.paper;
        page.orientation = c.orientation;
        print::Document doc(QStringLiteral("安和诊所"), QStringLiteral("清单"), page);
        doc.addParagraph(QStringLiteral("一行"));
        const auto facts = readPdf(pdf(doc));
        EXPECT_NE(facts.pageSize.find(c.size), std::string::npos) << c.size << " got " << facts.pageSize;
    }
}

// A long note and a long table run over several pages: each page repeats
// the heading, the title and the running line, the table's title row is
// repeated, every line of the content is somewhere, and the foot counts the
// pages.
TEST_F(PrintTest, LongContentContinuesOnNewPagesWithTheHeaderRepeated) {
    print::Document doc(QStringLiteral("安和诊所"), QStringLiteral("门诊病历"));
    doc.setRunningLine(QStringLiteral("病历号：42"));
    QString note;
    for (int i = 1; i <= 120; ++i) note += QStringLiteral("第%1行病史记录，头痛发热三天。\r\n").arg(i);
    // One word far wider than the page: it is broken, not cut off.
    note += QString(300, u'X') + QStringLiteral("END");
    doc.addNote(QStringLiteral("现病史"), note);
    std::vector<QStringList> rows;
    for (int i = 1; i <= 80; ++i) rows.push_back({QStringLiteral("行%1").arg(i), QString::number(i * 3)});
    doc.addTable({{QStringLiteral("项目标题"), 60}, {QStringLiteral("数量"), 40, print::Align::Right}}, rows);

    const auto facts = readPdf(pdf(doc));
    ASSERT_GE(facts.pages, 3);
    EXPECT_EQ(occurrences(facts.text, "病历号：42"), facts.pages);
    EXPECT_EQ(occurrences(facts.text, "门诊病历"), facts.pages);
    EXPECT_GE(occurrences(facts.text, "项目标题"), 2) << "the title row is repeated where the table continues";
    for (int i = 1; i <= 120; ++i)
        EXPECT_TRUE(holds(facts, QStringLiteral("第%1行病史记录").arg(i))) << i;
    EXPECT_TRUE(holds(facts, QString(300, u'X') + QStringLiteral("END")));
    EXPECT_TRUE(holds(facts, QStringLiteral("行80")));
    for (int p = 1; p <= facts.pages; ++p)
        EXPECT_TRUE(holds(facts, QStringLiteral("第 %1 页 / 共 %2 页").arg(p).arg(facts.pages))) << p;
    EXPECT_FALSE(facts.text.find('\r') != std::string::npos);
}

TEST_F(PrintTest, APictureIsScaledIntoItsBox) {
    print::Document doc(QStringLiteral("安和诊所"), QStringLiteral("图"));
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::darkGray);
    doc.addImage(big, 80, 60);
    doc.addParagraph(QStringLiteral("图下文字"));
    const auto facts = readPdf(pdf(doc));
    EXPECT_EQ(facts.pages, 1);
    EXPECT_TRUE(holds(facts, QStringLiteral("图下文字")));
}

TEST_F(PrintTest, AFileThatCannotBeWrittenIsAnErrorNotASilentSuccess) {
    print::Document doc(QStringLiteral("安和诊所"), QStringLiteral("图"));
    EXPECT_THROW(print::writePdf(doc, tmp.filePath(QStringLiteral("missing/dir/doc.pdf"))), std::runtime_error);
}

// The preview runs through the modal seam: the script sees the window with
// its pages laid out, and its save button asks for the file through the
// seam as well.
TEST_F(PrintTest, PreviewWindowRunsThroughTheModalSeamAndSavesPdf) {
    print::Document doc(QStringLiteral("安和诊所"), QStringLiteral("处方笺"));
    doc.addNote(QStringLiteral("处方"), QStringLiteral("阿莫西林 0.25g × 24"));
    const QString path = tmp.filePath(QStringLiteral("saved.pdf"));
    int previews = 0, choosers = 0;
    ui::seams().modalWindow = [&](QWidget* w) {
        if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            ++choosers;
            chooser->selectFile(path);
            static_cast<QDialog*>(chooser)->accept();  // the file dialog checks the name first
            return;
        }
        auto* preview = dynamic_cast<print::PreviewWindow*>(w);
        ASSERT_NE(preview, nullptr);
        ++previews;
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->pageCount(), 1);
        auto* save = preview->findChild<QAction*>(QStringLiteral("SaveAsPdf"));
        ASSERT_NE(save, nullptr);
        save->trigger();
    };
    print::preview(doc, nullptr);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(choosers, 1);
    const auto facts = readPdf(path.toStdString());
    EXPECT_TRUE(holds(facts, QStringLiteral("阿莫西林 0.25g × 24")));
}

}  // namespace
