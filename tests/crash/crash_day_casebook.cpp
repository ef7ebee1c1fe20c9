// One scripted day at casebook's main window over the store in DIR: new
// patients, their visits with and without follow-up dates, the visit grid's
// follow-up proposal, visits edited with a later date, record number and
// name lookups and the reminder. Every step goes through the error box as a
// user's action does. The parent may kill it at any point.
#include <QApplication>
#include <random>
#include <string>

#include "casebook/Unitbinglidj.h"
#include "platform/data/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/store/date.h"
#include "tests/crash/crash_child.h"
#include "tests/support/startup_probe.h"

int main(int argc, char** argv) {
    const crashday::Args args = crashday::parse(argc, argv);
    testsupport::useOffscreenPlatform();
    ui::Application app(argc, argv);
    ui::Application::setTitle(QString::fromUtf8(kCasebookTitle));
    testsupport::printBoxes();
    const int today = store::dayNumber(2007, 7, 20);
    ui::seams().today = [today] { return today; };
    ui::seams().confirm = [](const QString&, const QString&) { return ui::Answer::Ok; };
    ui::seams().modalWindow = [](QWidget* w) { w->close(); };

    std::unique_ptr<TFormQorvanbldjxt> window = createCasebookWindows(args.dir);
    if (!window) return 1;
    TFormQorvanbldjxt& w = *window;
    w.show();
    QApplication::processEvents();

    std::mt19937 rng(args.seed);
    auto step = [](const std::function<void()>& action) {
        ui::guard(action);
        QApplication::processEvents();
    };
    ui::Column followUp;
    followUp.field = QStringLiteral("Fzyysj");
    const std::string tag = std::to_string(args.seed);

    const int patients = 5 + static_cast<int>(rng() % 4);
    for (int p = 0; p < patients; ++p) {
        step([&] {
            w.DBNavigatorydsj->press(ui::NavInsert);
            w.TablebingrenXm->setAsString("病人" + tag + "-" + std::to_string(p));
            w.TablebingrenNl->setAsInteger(20 + static_cast<int>(rng() % 60));
            w.TablebingrenLxdh->setAsString("1390000" + std::to_string(rng() % 10000));
            w.DBNavigatorydsj->press(ui::NavPost);
        });
        const int visits = 1 + static_cast<int>(rng() % 3);
        for (int v = 0; v < visits; ++v) {
            step([&] {
                w.DBNavigatorBingli->press(ui::NavInsert);
                w.TableBingliZhsu->setAsString("头痛" + std::to_string(v));
                w.TableBingliZhengduan->setAsString("诊断结果：感冒");
                if (rng() % 2) w.TableBingliFzyysj->setAsDate(today + 1 + static_cast<int>(rng() % 20));
                w.DBNavigatorBingli->press(ui::NavPost);
            });
        }
        // The visit grid's proposal on a visit without a follow-up date.
        step([&] {
            w.DBNavigatorBingli->press(ui::NavInsert);
            w.TableBingliZhsu->setAsString("复查");
            w.DBNavigatorBingli->press(ui::NavPost);
            w.DBGridbingliCellClick(followUp);
            w.DBNavigatorBingli->press(ui::NavPost);
        });
        // The first visit edited with a later follow-up date: carried over.
        step([&] {
            w.DBNavigatorBingli->press(ui::NavFirst);
            w.DBNavigatorBingli->press(ui::NavEdit);
            w.TableBingliZhiliao->setAsString("治疗方案：休息");
            const int later = std::max(w.TableBingliFzyysj->asDate(), today) + 3 + static_cast<int>(rng() % 10);
            w.TableBingliFzyysj->setAsDate(later);
            w.DBNavigatorBingli->press(ui::NavPost);
        });
        // A visit left pending is written when another patient is looked up.
        if (p > 0) {
            step([&] {
                w.DBNavigatorBingli->press(ui::NavInsert);
                w.TableBingliZhsu->setAsString("咳嗽");
                if (rng() % 2) w.TableBingliFzyysj->setAsDate(today + 2 + static_cast<int>(rng() % 9));
                w.Editblhxm->setText(QString::number(1 + rng() % static_cast<unsigned>(w.TablebingrenId->asInteger())));
            });
            step([&] {
                w.Editblhxm->setText(QString::fromUtf8("病人") + QString::fromStdString(tag));
                w.BitBtnczxmClick();
            });
            step([&] {
                w.DBNavigatorydsj->press(ui::NavLast);
                w.DBNavigatorydsj->press(ui::NavEdit);
                w.TablebingrenGzdw->setAsString("工厂" + std::to_string(p));
                w.DBNavigatorydsj->press(ui::NavPost);
            });
        }
        if (p % 2 == 1) step([&] { w.BitBtnTsfzClick(); });
    }
    step([&] { w.close(); });
    window.reset();
    crashday::reportCounts();
    return 0;
}
