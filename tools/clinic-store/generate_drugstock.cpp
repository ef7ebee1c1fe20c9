// Drugs and ten years of stock-in and stock-out rows, every row booked.
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/store/date.h"
#include "tools/clinic-store/generate.h"
#include "tools/clinic-store/generate_rows.h"
#include "tools/clinic-store/generate_words.h"

namespace generate {

namespace {

using store::Value;

constexpr int kDrugsPerScale = 500;
constexpr int kPartnersPerScale = 50;
constexpr int kRowsPerScale = 10000;  // of each of stock-in and stock-out
constexpr int kYears = 10;
constexpr const char* kBooked = "已记库存";

// A drug's figures as the booking rules leave them: counts in 32 bits,
// amounts reckoned in extended precision and rounded to the stored double at
// each booking, the averages taken at each post of the drug row.
struct Figures {
    std::int32_t stock = 0, received = 0, issued = 0;
    double receivedAmount = 0, issuedAmount = 0;
    Value averageIn, averageOut;  // empty until the first booking of their kind

    void post() {
        if (received > 0)
            averageIn = Value(static_cast<double>(static_cast<long double>(receivedAmount) / received));
        if (issued > 0) averageOut = Value(static_cast<double>(static_cast<long double>(issuedAmount) / issued));
    }
    void bookIn(std::int32_t quantity, double price) {
        stock += quantity;
        received += quantity;
        receivedAmount = static_cast<double>(static_cast<long double>(receivedAmount) +
                                             static_cast<long double>(quantity) * static_cast<long double>(price));
        post();
    }
    void bookOut(std::int32_t quantity, double price) {
        stock -= quantity;
        issued += quantity;
        issuedAmount = static_cast<double>(static_cast<long double>(issuedAmount) +
                                           static_cast<long double>(quantity) * static_cast<long double>(price));
        post();
    }
};

std::string code(const char* prefix, int number, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*d", prefix, digits, number);
    return buf;
}

// "R" or "C", the day as yyyymmdd and a draw of 0..98, as a new row gets it.
std::string documentNumber(const char* prefix, int day, Random& r) {
    const store::Ymd d = store::civilDate(day);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%04d%02d%02d%d", prefix, d.year, d.month, d.day, r.below(99));
    return buf;
}

}  // namespace

void drugstock(store::Database& db, const store::ProgramDecl& decl, const Options& options) {
    const store::TableDecl& drugTable = tableOf(decl, "kucun.db");
    const store::TableDecl& partnerTable = tableOf(decl, "gongyingshang.db");
    const store::TableDecl& inTable = tableOf(decl, "ruku.DB");
    const store::TableDecl& outTable = tableOf(decl, "chuku.db");
    auto f = fieldOf;
    const std::size_t dBianma = f(drugTable, "Bianma"), dPingming = f(drugTable, "Pingming"),
                      dGuige = f(drugTable, "Guige"), dChangjia = f(drugTable, "Changjia"),
                      dPihao = f(drugTable, "Pihao"), dKucun = f(drugTable, "Kucun"),
                      dRukuzs = f(drugTable, "Rukuzs"), dChukuzs = f(drugTable, "Chukuzs"),
                      dRukuzje = f(drugTable, "Rukuzje"), dChukuzje = f(drugTable, "Chukuzje"),
                      dPjrkj = f(drugTable, "Pjrkj"), dPjckj = f(drugTable, "Pjckj");
    const std::size_t gCode = f(partnerTable, "Gysbianma"), gName = f(partnerTable, "Gysmc"),
                      gContact = f(partnerTable, "Lxr"), gPhone = f(partnerTable, "Lxdh"),
                      gAddress = f(partnerTable, "Dizhi");
    const std::size_t iNumber = f(inTable, "Rkdbianhao"), iDrug = f(inTable, "Bianma"),
                      iPartner = f(inTable, "Gysbianma"), iDate = f(inTable, "Rkriqi"),
                      iQuantity = f(inTable, "Rkshuliang"), iPrice = f(inTable, "Rkdanjia"),
                      iState = f(inTable, "Rkbz");
    const std::size_t oNumber = f(outTable, "Ckdbianhao"), oDrug = f(outTable, "Bianma"),
                      oCustomer = f(outTable, "Kehubianma"), oDate = f(outTable, "Ckriqi"),
                      oQuantity = f(outTable, "Ckshuliang"), oPrice = f(outTable, "Ckdanjia"),
                      oState = f(outTable, "Ckbz");

    Random r(options.seed * 2 + 2);
    const int drugCount = kDrugsPerScale * options.scale;
    const int partnerCount = kPartnersPerScale * options.scale;
    const int rowCount = kRowsPerScale * options.scale;
    const int firstDay = options.today - 365 * kYears;

    std::vector<std::string> drugCodes, partnerCodes;
    for (int i = 1; i <= drugCount; ++i) drugCodes.push_back(code("YP", i, 6));
    for (int i = 1; i <= partnerCount; ++i) partnerCodes.push_back(code("G", i, 5));
    std::vector<Figures> figures(static_cast<std::size_t>(drugCount));

    inOneTransaction(db, [&] {
        for (int i = 0; i < partnerCount; ++i) {
            store::Row row(partnerTable.fields.size());
            row[gCode] = partnerCodes[static_cast<std::size_t>(i)];
            row[gName] = supplierName(r);
            row[gContact] = personName(r);
            row[gPhone] = mobile(r);
            row[gAddress] = address(r);
            db.insert(partnerTable, row);
        }
        // Receipts and issues alternate through the ten years, each booked
        // into its drug as it is written, as the program books them.
        for (int k = 0; k < rowCount; ++k) {
            const int day = firstDay + static_cast<int>(static_cast<long long>(k) * 365 * kYears / rowCount);
            {
                const int drug = r.below(drugCount);
                const std::int32_t quantity = r.between(10, 200);
                const double price = r.between(50, 50000) / 100.0;
                store::Row row(inTable.fields.size());
                row[iNumber] = documentNumber("R", day, r);
                row[iDrug] = drugCodes[static_cast<std::size_t>(drug)];
                row[iPartner] = partnerCodes[static_cast<std::size_t>(r.below(partnerCount))];
                row[iDate] = day;
                row[iQuantity] = quantity;
                row[iPrice] = price;
                row[iState] = kBooked;
                db.insert(inTable, row);
                figures[static_cast<std::size_t>(drug)].bookIn(quantity, price);
            }
            {
                const int drug = r.below(drugCount);
                Figures& fig = figures[static_cast<std::size_t>(drug)];
                const std::int32_t quantity = r.between(1, 30);
                // A new issue is priced at the drug's average receipt price;
                // now and then the staff type another.
                double price = fig.averageIn.isNull() ? 0.0 : fig.averageIn.asFloat();
                if (r.chance(200)) price = r.between(50, 50000) / 100.0;
                store::Row row(outTable.fields.size());
                row[oNumber] = documentNumber("C", day, r);
                row[oDrug] = drugCodes[static_cast<std::size_t>(drug)];
                row[oCustomer] = partnerCodes[static_cast<std::size_t>(r.below(partnerCount))];
                row[oDate] = day + r.below(2);
                row[oQuantity] = quantity;
                row[oPrice] = price;
                row[oState] = kBooked;
                db.insert(outTable, row);
                fig.bookOut(quantity, price);
            }
        }
        for (int i = 0; i < drugCount; ++i) {
            const Figures& fig = figures[static_cast<std::size_t>(i)];
            store::Row row(drugTable.fields.size());
            row[dBianma] = drugCodes[static_cast<std::size_t>(i)];
            row[dPingming] = drugName(r);
            row[dGuige] = drugSpec(r);
            row[dChangjia] = maker(r);
            row[dPihao] = code("", r.between(100000, 999999), 6);
            row[dKucun] = fig.stock;
            row[dRukuzs] = fig.received;
            row[dChukuzs] = fig.issued;
            row[dRukuzje] = fig.receivedAmount;
            row[dChukuzje] = fig.issuedAmount;
            row[dPjrkj] = fig.averageIn;
            row[dPjckj] = fig.averageOut;
            db.insert(drugTable, row);
        }
    });
}

}  // namespace generate
