// The main window's patient lookup (a record number located while it is
// typed, a name searched on Enter or the button) and the follow-up reminder.
#include <memory>
#include <string>

#include "casebook/Unitbinglidj.h"
#include "casebook/Unitczxmjg.h"
#include "casebook/Unittsfzbr.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/edit.h"

namespace {

const char* const kNotFound = "没找到!请重新输入姓名";
const char* const kNobodyTomorrow = "明天没有复诊的病人！";

// Record numbers begin with a digit and sort below "A"; names begin with a
// letter or a Chinese character and sort above it.
int compareWithA(const std::string& trimmed) { return text::compareOrdinal(trimmed, "A"); }

std::string lookupText(const ui::Edit& box) { return text::trim(box.text().toStdString()); }

}  // namespace

// A record number is located as soon as it is typed; a name is not.
void TFormQorvanbldjxt::EditblhxmChange() {
    const std::string number = lookupText(*Editblhxm);
    if (number.empty() || compareWithA(number) >= 0) return;
    Tablebingren->locateText("Id", number);
}

// Enter searches a name; the key itself goes on to the box in every case.
void TFormQorvanbldjxt::EditblhxmKeyPress(char16_t key) {
    if (key == 13 && compareWithA(lookupText(*Editblhxm)) > 0) BitBtnczxmClick();
}

// The patients whose name contains the box's text, in name order: the order
// of the names' code page 936 bytes, as the old tables sorted them. The text
// only ever travels as a bound value: wildcards typed by the user keep their
// meaning, a quote is just a character. A patient stored without a name
// contains the empty text too, so that an empty box lists every patient.
void TFormQorvanbldjxt::BitBtnczxmClick() {
    const std::string name = lookupText(*Editblhxm);
    Queryczxm->close();
    Queryczxm->setSql("SELECT Id, Xm, Xb, Nl, Gzdw, Lxdh FROM " + Tablebingren->decl().sqlName() +
                      " WHERE IFNULL(Xm, '') LIKE ? ORDER BY Xm COLLATE cp936");
    Queryczxm->setParams({store::Value("%" + name + "%")});
    Queryczxm->open();
    bindFields();
    const int count = Queryczxm->recordCount();

    if (count <= 0) {
        Editblhxm->setText(QString::fromUtf8(kNotFound));
        // Coming from another control the box selects its text, so that the
        // next keystroke replaces the message.
        if (!Editblhxm->hasFocus()) {
            Editblhxm->setFocus(Qt::OtherFocusReason);
            Editblhxm->selectAll();
        }
        return;
    }
    if (count == 1) {
        Tablebingren->locateText("Xm", QueryczxmXm->asString(), data::LocateOptions{true, false});
        return;
    }
    auto results = std::make_unique<TFormczxmjg>(this, DataSourceczxm.get());
    results->showModal();
    Editblhxm->setText(QString::fromStdString(QueryczxmId->asString()));
    results.reset();
    ui::beep();
}

// Tomorrow's follow-up patients, listed for the reminder calls; afterwards
// every patient is shown again from the first one.
void TFormQorvanbldjxt::BitBtnTsfzClick() {
    const int tomorrow = today() + 1;
    // Setting the condition finishes a pending patient row first, as
    // switching the filter does. The store selects the day through the
    // follow-up date's index; an empty date is never tomorrow.
    Tablebingren->checkBrowseMode();
    Tablebingren->setFilter(data::FieldEquals{TablebingrenFzyysj->name(), store::Value(tomorrow)});
    Tablebingren->setFiltered(true);

    if (Tablebingren->recordCount() <= 0) {
        ui::messageBox(QString::fromUtf8(kNobodyTomorrow));
    } else {
        auto reminder = std::make_unique<TFormtsfzbr>(this, DataSourceBingren.get());
        reminder->showModal();
    }
    Tablebingren->setFiltered(false);
}
