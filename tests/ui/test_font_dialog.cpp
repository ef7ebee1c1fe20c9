// The font dialog on its real widgets: preset from a control's font and
// colour, a confirmed choice returned, a cancelled one not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/ui/fontdialog.h"
#include "platform/ui/fonts.h"

namespace {

QCheckBox* effect(const ui::FontDialog& d, const char* text) {
    for (QCheckBox* box : d.fontPicker()->findChildren<QCheckBox*>())
        if (box->text() == QLatin1String(text)) return box;
    return nullptr;
}

// The font picker's size box: the one of its line edits holding a number.
QLineEdit* sizeBox(const ui::FontDialog& d) {
    for (QLineEdit* edit : d.fontPicker()->findChildren<QLineEdit*>()) {
        bool number = false;
        edit->text().toInt(&number);
        if (number) return edit;
    }
    return nullptr;
}

void pickColor(QComboBox* box, const QString& name) {
    for (int i = 0; i < box->count() && box->currentText() != name; ++i) QTest::keyClick(box, Qt::Key_Down);
}

TEST(FontDialog, ShowsTheControlsFontAndColour) {
    struct Case {
        const char* name;
        int pixels;
        bool bold, underline, strikeout;
        QColor color;
        int points;
        const char* colorName;
    };
    const Case cases[] = {
        {"grid cells, standard colour", 13, true, true, false, QColor(0x800000), 10, "褐红色"},
        {"note pane, colour of its own", 16, false, false, true, QColor(0x123456), 12, "自定义"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFont font = ui::sansFont(c.pixels);
        font.setBold(c.bold);
        font.setUnderline(c.underline);
        font.setStrikeOut(c.strikeout);
        ui::FontDialog dialog({font, c.color});
        dialog.show();

        ASSERT_NE(sizeBox(dialog), nullptr);
        EXPECT_EQ(sizeBox(dialog)->text(), QString::number(c.points));
        ASSERT_NE(effect(dialog, "&Underline"), nullptr);
        EXPECT_EQ(effect(dialog, "&Underline")->isChecked(), c.underline);
        EXPECT_EQ(effect(dialog, "Stri&keout")->isChecked(), c.strikeout);
        EXPECT_EQ(dialog.colorBox()->currentText(), QString::fromUtf8(c.colorName));

        const ui::FontChoice shown = dialog.choice();
        EXPECT_EQ(shown.font.family(), font.family());
        EXPECT_EQ(shown.font.pointSize(), c.points);
        EXPECT_EQ(shown.font.bold(), c.bold);
        EXPECT_EQ(shown.font.underline(), c.underline);
        EXPECT_EQ(shown.font.strikeOut(), c.strikeout);
        EXPECT_EQ(shown.color, c.color);
        EXPECT_EQ(dialog.confirmedChoice(), std::nullopt);
    }
}

TEST(FontDialog, ReturnsOnlyAConfirmedChoice) {
    using End = std::function<void(ui::FontDialog&)>;
    struct Case {
        const char* name;
        End end;
        bool confirmed;
    };
    const Case cases[] = {
        {"OK", [](ui::FontDialog& d) { QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton); },
         true},
        {"Return in the colour box", [](ui::FontDialog& d) { QTest::keyClick(d.colorBox(), Qt::Key_Return); }, true},
        {"Return in the size box", [](ui::FontDialog& d) { QTest::keyClick(sizeBox(d), Qt::Key_Return); }, true},
        {"Cancel",
         [](ui::FontDialog& d) { QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton); },
         false},
        {"Escape in the colour box", [](ui::FontDialog& d) { QTest::keyClick(d.colorBox(), Qt::Key_Escape); }, false},
        {"Escape in the size box", [](ui::FontDialog& d) { QTest::keyClick(sizeBox(d), Qt::Key_Escape); }, false},
    };
    const ui::FontChoice preset{ui::sansFont(13), Qt::black};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        // Acts once the dialog runs its own loop; closes it in any case so
        // a failure cannot leave the test waiting.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::FontDialog*>(QApplication::activeModalWidget());
            if (!dialog) return ADD_FAILURE() << "no font dialog is shown";
            shown = true;
            QTest::keyClick(effect(*dialog, "Stri&keout"), Qt::Key_Space);
            QLineEdit* size = sizeBox(*dialog);
            size->selectAll();
            QTest::keyClicks(size, "14");
            pickColor(dialog->colorBox(), QString::fromUtf8("红色"));
            c.end(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        const std::optional<ui::FontChoice> chosen = ui::chooseFont(nullptr, preset);
        EXPECT_TRUE(shown);
        ASSERT_EQ(chosen.has_value(), c.confirmed);
        if (!chosen) continue;
        EXPECT_EQ(chosen->font.family(), preset.font.family());
        EXPECT_EQ(chosen->font.pointSize(), 14);
        EXPECT_TRUE(chosen->font.strikeOut());
        EXPECT_FALSE(chosen->font.underline());
        EXPECT_EQ(chosen->color, QColor(Qt::red));
    }
}

}  // namespace
