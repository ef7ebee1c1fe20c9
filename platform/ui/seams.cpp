#include "platform/ui/seams.h"

#include <QDate>
#include <QLocale>
#include <chrono>

#include "platform/store/date.h"

namespace ui {
namespace {

int realToday() {
    const QDate d = QDate::currentDate();
    return store::dayNumber(d.year(), d.month(), d.day());
}

QString realShortDate(int dayNumber) {
    const store::Ymd ymd = store::civilDate(dayNumber);
    return QLocale::system().toString(QDate(ymd.year, ymd.month, ymd.day), QLocale::ShortFormat);
}

std::uint64_t realRandomSeed() {
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

Seams realSeams() {
    Seams s;
    s.today = realToday;
    s.shortDate = realShortDate;
    s.randomSeed = realRandomSeed;
    return s;
}

}  // namespace

Seams& seams() {
    static Seams s = realSeams();
    return s;
}

void resetSeams() { seams() = realSeams(); }

}  // namespace ui
