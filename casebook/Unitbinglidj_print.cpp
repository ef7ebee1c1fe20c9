// What the main window prints: the current visit record (Ctrl+P and the
// print button) and the prescription slip of the current visit
// (Ctrl+Shift+P). Both start by writing the pending rows, as any action that
// leaves them does; when that write is refused nothing is printed.
#include <QImage>
#include <memory>

#include "casebook/Unitbinglidj.h"
#include "platform/data/field.h"
#include "platform/print/document.h"
#include "platform/print/preview.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/gridmodel.h"
#include "platform/ui/picture_format.h"

namespace {

const char* const kNoPatient = "没有当前病人，无法打印。";
const char* const kNoVisit = "当前病人还没有病历，无法打印。";
const char* const kUnreadablePicture = "(图片无法读取)";

// A field's value as the windows show it: memo text whole, dates as
// 'YYYY-MM-DD', nothing for an empty field.
QString valueText(const data::Field* f) {
    if (!f || f->isNull()) return {};
    switch (f->kind()) {
    case store::Kind::Memo:
    case store::Kind::Text: return QString::fromStdString(f->asString());
    default: return ui::cellText(*f, f->value(), false);
    }
}

print::LabelValue labelled(const data::Field* f) {
    return {QString::fromStdString(f->label()), valueText(f)};
}

// The ultrasound thumbnail as a picture; a null picture when the field
// holds something that is no readable bitmap.
QImage thumbnailOf(const data::Field* f) {
    const ui::picture::Bytes bmp = ui::picture::bitmapOf(f->asBlob());
    QImage image;
    if (!ui::picture::checkBitmap(bmp).empty()) return image;
    if (!image.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP")) return {};
    return image;
}

}  // namespace

QString casebookClinicName() {
    const QString title = QString::fromUtf8(kCasebookTitle);
    const qsizetype at = title.indexOf(QStringLiteral("诊所"));
    return at >= 0 ? title.left(at + 2) : title;
}

bool TFormQorvanbldjxt::readyToPrint() {
    // Pending rows are finished as leaving them would finish them: text still
    // open in a control is handed over, a changed row written with its rules.
    TableBingli->checkBrowseMode();
    Tablebingren->checkBrowseMode();
    if (!Tablebingren->active() || Tablebingren->isEmpty() || Tablebingren->currentRow() < 0) {
        ui::messageBox(QString::fromUtf8(kNoPatient));
        return false;
    }
    if (!TableBingli->active() || TableBingli->isEmpty() || TableBingli->currentRow() < 0) {
        ui::messageBox(QString::fromUtf8(kNoVisit));
        return false;
    }
    return true;
}

std::unique_ptr<print::Document> TFormQorvanbldjxt::visitRecordDocument() {
    auto doc = std::make_unique<print::Document>(casebookClinicName(), QStringLiteral("门诊病历"));
    doc->setRunningLine(QStringLiteral("病历号：%1    姓名：%2")
                            .arg(valueText(TablebingrenId), valueText(TablebingrenXm)));

    doc->addSection(QStringLiteral("病人信息"));
    doc->addFields({labelled(TablebingrenId), labelled(TablebingrenXm), labelled(TablebingrenXb),
                    labelled(TablebingrenNl), labelled(TablebingrenLxdh), labelled(TablebingrenTxdz)});

    doc->addSection(QStringLiteral("就诊记录"));
    doc->addFields({labelled(TableBingliLzrq), labelled(TableBingliJzys), labelled(TableBingliLiaocheng),
                    labelled(TableBingliFzyysj)});
    for (const data::Field* note : {TableBingliZhsu, TableBingliXbs, TableBingliJcsj, TableBingliZhengduan,
                                    TableBingliZhiliao, TableBingliChufang})
        doc->addNote(QString::fromStdString(note->label()), valueText(note));

    // The ultrasound part is printed only when the visit asks for it.
    if (text::trim(TableBingliSfdybc->asString()) == "是") {
        doc->addSection(QStringLiteral("B超"));
        doc->addFields({labelled(TableBingliBcwz), labelled(TableBingliBcjg), labelled(TableBingliBcjy)}, 1);
        if (!TableBingliYwjl->isNull() && !TableBingliYwjl->asBlob().empty()) {
            const QImage picture = thumbnailOf(TableBingliYwjl);
            if (picture.isNull()) {
                doc->addNote(QString::fromStdString(TableBingliYwjl->label()), QString::fromUtf8(kUnreadablePicture));
            } else {
                doc->addNote(QString::fromStdString(TableBingliYwjl->label()), {});
                doc->addImage(picture, 90, 70);
            }
        }
    }
    return doc;
}

std::unique_ptr<print::Document> TFormQorvanbldjxt::prescriptionDocument() {
    print::PageSetup a5;
    a5.paper = print::Paper::A5;
    a5.marginsMm = QMarginsF(12, 10, 12, 10);
    auto doc = std::make_unique<print::Document>(casebookClinicName(), QStringLiteral("处方笺"), a5);
    doc->addFields({labelled(TablebingrenXm), labelled(TablebingrenXb), labelled(TablebingrenNl),
                    labelled(TableBingliLzrq)});
    doc->addNote(QString::fromStdString(TableBingliChufang->label()), valueText(TableBingliChufang));
    doc->addParagraph(QString::fromStdString(TableBingliJzys->label()) + QStringLiteral("：") +
                      valueText(TableBingliJzys));
    return doc;
}

void TFormQorvanbldjxt::PrintVisitRecord() {
    if (!readyToPrint()) return;
    const std::unique_ptr<print::Document> doc = visitRecordDocument();
    print::preview(*doc, this);
}

void TFormQorvanbldjxt::PrintPrescription() {
    if (!readyToPrint()) return;
    const std::unique_ptr<print::Document> doc = prescriptionDocument();
    print::preview(*doc, this);
}
