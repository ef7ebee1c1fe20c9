// What the main window's double-clicks do: open the all-patients and visit
// history windows, show a note in the record detail window, paste the
// ultrasound picture.
#include <memory>

#include "casebook/UnitBinglixq.h"
#include "casebook/UnitBingren.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/Unitjzlc.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/dbmemo.h"

void TFormQorvanbldjxt::DBGridBingrenDblClick() {
    auto window = std::make_unique<TFormAllBingren>(this, DataSourceBingren.get());
    window->showModal();
}

void TFormQorvanbldjxt::DBGridbingliDblClick() {
    auto window = std::make_unique<TFormjzlc>(this, DataSourceBingren.get(), DataSourceBingli.get());
    window->showModal();
}

// The record detail window keeps the name of the patient current at the
// double-click in its caption, while its memo follows the current visit.
void TFormQorvanbldjxt::showNote(const char* field, const char* captionSuffix) {
    if (!Formblxq) return;
    QString name;
    if (Tablebingren->active() && Tablebingren->currentRow() >= 0)
        name = QString::fromStdString(TablebingrenXm->asString());
    Formblxq->setWindowTitle(name + QString::fromUtf8(captionSuffix));
    Formblxq->DBMemo1->setDataField(QString::fromLatin1(field));
    Formblxq->showModeless();
}

void TFormQorvanbldjxt::DBMemoXbsDblClick() { showNote("xbs", ":病历详情-现病史"); }
void TFormQorvanbldjxt::DBMemoJcsjDblClick() { showNote("Jcsj", ":病历详情-检查所见"); }
void TFormQorvanbldjxt::DBMemoZhengduanDblClick() { showNote("Zhengduan", ":病历详情-诊断"); }
void TFormQorvanbldjxt::DBMemoZhiliaoDblClick() { showNote("Zhiliao", ":病历详情-治疗"); }
void TFormQorvanbldjxt::DBMemoChufangDblClick() { showNote("Chufang", ":病历详情-处方"); }

// Only a bitmap on the clipboard is pasted; anything else leaves the visit as it is.
void TFormQorvanbldjxt::DBImage1DblClick() { DBImage1->pasteFromClipboard(); }
