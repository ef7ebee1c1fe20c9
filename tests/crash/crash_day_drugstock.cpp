// One scripted day at drugstock's main window over the store in DIR: a
// supplier and new drugs, stock-in and stock-out rows posted (booked),
// booked rows edited and posted again (difference bookings), a row kept
// outside the booking by its remark and later given "未记库存" (booked in
// full), drug rows edited, the show-all boxes switched and the searches.
// Every step goes through the error box as a user's action does.
#include <QApplication>
#include <random>
#include <string>

#include "drugstock/Unitcrk.h"
#include "platform/data/field.h"
#include "platform/ui/application.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/store/date.h"
#include "tests/crash/crash_child.h"
#include "tests/support/startup_probe.h"

namespace {
// A remark outside the booking: rows that carry it book nothing.
const char* const kOutside = "暂不记账";
}  // namespace

int main(int argc, char** argv) {
    const crashday::Args args = crashday::parse(argc, argv);
    testsupport::useOffscreenPlatform();
    ui::Application app(argc, argv);
    testsupport::printBoxes();
    const int today = store::dayNumber(2026, 12, 20);
    ui::seams().today = [today] { return today; };
    ui::seams().shortDate = [](int) { return QStringLiteral("2026-12-20"); };
    std::uint64_t seed = args.seed;
    ui::seams().randomSeed = [&seed] { return seed++; };
    ui::seams().confirm = [](const QString&, const QString&) { return ui::Answer::Ok; };
    ui::seams().modalWindow = [](QWidget* w) { w->close(); };

    auto form = std::make_unique<TFormcrk>(args.dir);
    TFormcrk& f = *form;
    f.show();
    QApplication::processEvents();

    std::mt19937 rng(args.seed);
    auto step = [](const std::function<void()>& action) {
        ui::guard(action);
        QApplication::processEvents();
    };
    const std::string tag = std::to_string(args.seed);
    auto quantity = [&rng] { return 1 + static_cast<int>(rng() % 20); };

    step([&] {
        f.Tablegongyingshang->insert();
        f.TablegongyingshangGysbianma->setAsString("G" + tag);
        f.TablegongyingshangGysmc->setAsString("供应商" + tag);
        f.Tablegongyingshang->post();
    });
    const int drugs = 3 + static_cast<int>(rng() % 3);
    for (int d = 0; d < drugs; ++d) {
        const std::string code = "Y" + tag + "-" + std::to_string(d);
        step([&] {
            f.DBGrid1Enter(nullptr);
            f.DBNavigator1->press(ui::NavInsert);
            f.TablekucunBianma->setAsString(code);
            f.TablekucunPingming->setAsString("药品" + std::to_string(d));
            f.TablekucunGuige->setAsString("10mg");
            f.DBNavigator1->press(ui::NavPost);
        });
        const int ins = 2 + static_cast<int>(rng() % 3);
        for (int i = 0; i < ins; ++i) {
            step([&] {
                f.DBGrid3Enter(nullptr);
                f.DBNavigator1->press(ui::NavInsert);
                f.TablerukuRkshuliang->setAsInteger(quantity());
                f.TablerukuRkdanjia->setAsFloat(crashday::price(rng));
                f.DBNavigator1->press(ui::NavPost);
            });
        }
        step([&] {
            f.DBGrid4Enter(nullptr);
            f.DBNavigator1->press(ui::NavInsert);
            f.TablechukuCkshuliang->setAsInteger(quantity());
            f.TablechukuCkdanjia->setAsFloat(crashday::price(rng));
            f.DBNavigator1->press(ui::NavPost);
        });
        // Booked rows edited: the difference is booked.
        step([&] {
            f.DBGrid3Enter(nullptr);
            f.DBNavigator1->press(ui::NavFirst);
            f.DBNavigator1->press(ui::NavEdit);
            f.TablerukuRkshuliang->setAsInteger(quantity());
            f.TablerukuRkdanjia->setAsFloat(crashday::price(rng));
            f.DBNavigator1->press(ui::NavPost);
        });
        step([&] {
            f.DBGrid4Enter(nullptr);
            f.DBNavigator1->press(ui::NavFirst);
            f.DBNavigator1->press(ui::NavEdit);
            f.TablechukuCkshuliang->setAsInteger(quantity());
            f.DBNavigator1->press(ui::NavPost);
        });
        // A row outside the booking, later given the unbooked remark.
        step([&] {
            f.DBGrid3Enter(nullptr);
            f.DBNavigator1->press(ui::NavInsert);
            f.TablerukuRkshuliang->setAsInteger(quantity());
            f.TablerukuRkdanjia->setAsFloat(crashday::price(rng));
            f.TablerukuRkbz->setAsString(kOutside);
            f.DBNavigator1->press(ui::NavPost);
        });
        step([&] {
            f.DBNavigator1->press(ui::NavEdit);
            f.TablerukuRkbz->setAsString(kUnbooked);
            f.DBNavigator1->press(ui::NavPost);
        });
        // The drug's own row edited; its averages are recomputed on the post.
        step([&] {
            f.DBGrid1Enter(nullptr);
            f.DBNavigator1->press(ui::NavEdit);
            f.TablekucunBeizhu->setAsString("备注" + std::to_string(rng() % 100));
            f.DBNavigator1->press(ui::NavPost);
        });
        // Show-all boxes switched on and off again, and the searches.
        step([&] { f.CheckBoxQXRKXX->setChecked(true); });
        step([&] { f.CheckBoxQXRKXX->setChecked(false); });
        step([&] { f.CheckBoxQXCKXX->setChecked(true); });
        step([&] { f.CheckBoxQXCKXX->setChecked(false); });
        step([&] {
            f.EditBM->setText(QString::fromStdString(code));
            f.BitBtnDWKCClick(nullptr);
        });
    }
    step([&] {
        f.EditBM->setText(QString::fromUtf8("药品"));
        f.BitBtnDWKCClick(nullptr);
    });
    step([&] { f.close(); });
    form.reset();
    crashday::reportCounts();
    return 0;
}
