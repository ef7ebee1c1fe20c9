// Random sequences of inserts, edits and posts of stock-in and stock-out
// rows, with the links now and then detached, against a plain model of the
// booking arithmetic replayed beside them.
#include <cmath>
#include <random>

#include "tests/drugstock/fixture.h"

namespace {

using dstest::StockTest;

struct ModelRow {
    bool in;
    int drug;
    std::string number;  // unique, so that the test can find the row again
    std::int32_t quantity;
    double price;
    std::string remark;
};

struct ModelDrug {
    std::int64_t kucun = 0, rukuzs = 0, chukuzs = 0;
    double rukuzje = 0, chukuzje = 0;
};

std::int64_t tenThousandths(double price) {
    return static_cast<std::int64_t>(std::nearbyint(static_cast<long double>(price) * 10000.0L));
}

// Posting a row: a full booking of an unbooked row (which marks it booked),
// or the difference against what the row held when its edit began.
void modelPost(ModelRow& r, ModelDrug& d, std::int32_t q0, std::int64_t p0) {
    std::int64_t& count = r.in ? d.rukuzs : d.chukuzs;
    double& amount = r.in ? d.rukuzje : d.chukuzje;
    const int sign = r.in ? 1 : -1;
    if (r.remark == kUnbooked) {
        d.kucun += sign * r.quantity;
        count += r.quantity;
        amount = static_cast<double>(static_cast<long double>(amount) +
                                     static_cast<long double>(r.quantity) * r.price);
        r.remark = kBooked;
    } else if (r.remark == kBooked) {
        if (r.quantity == q0 && tenThousandths(r.price) == p0) return;
        d.kucun += sign * (r.quantity - q0);
        count += r.quantity - q0;
        long double x = static_cast<long double>(r.quantity) * r.price + amount;
        x = x * 10000 - static_cast<long double>(q0) * static_cast<long double>(p0);
        amount = static_cast<double>(x / 10000);
    }
}

std::int64_t intOf(const store::Value& v) { return v.isNull() ? 0 : v.asInt(); }

TEST_F(StockTest, RandomBookingsMatchTheReferenceModel) {
    const char* const codes[] = {"A1", "B2", "C3"};
    const double prices[] = {1.0, 2.5, 0.1, 10.0 / 3, 0.03125, 7.77, 0.0};
    const char* const remarks[] = {kUnbooked, kBooked, "其它"};

    for (std::uint32_t run = 1; run <= 3; ++run) {
        SCOPED_TRACE("seed " + std::to_string(run));
        form.reset();
        for (const char* t : {"kucun", "ruku", "chuku", "gongyingshang"})
            db->query(std::string("DELETE FROM ") + t, {});
        for (const char* c : codes) addDrug(c);
        addSupplier("S1");
        TFormcrk& f = open();

        std::mt19937 rng(run);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        std::vector<ModelRow> rows;
        ModelDrug drugs[3];
        bool detached[2] = {false, false};

        for (int step = 0; step < 80; ++step) {
            const bool in = pick(2) == 0;
            data::Table& t = in ? *f.Tableruku : *f.Tablechuku;
            data::Field& number = t.fieldByName(in ? "Rkdbianhao" : "Ckdbianhao");
            data::Field& quantity = t.fieldByName(in ? "Rkshuliang" : "Ckshuliang");
            data::Field& price = t.fieldByName(in ? "Rkdanjia" : "Ckdanjia");
            data::Field& remark = t.fieldByName(in ? "Rkbz" : "Ckbz");
            std::vector<std::size_t> mine;
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].in == in) mine.push_back(i);

            const int op = pick(10);
            if (op == 0) {
                bool& d = detached[in ? 0 : 1];
                d = !d;
                t.setMasterSource(d ? nullptr : &f.DataSourcekucun);
                continue;
            }
            const int drug = pick(3);
            ASSERT_TRUE(f.Tablekucun->locateText("Bianma", codes[drug]));
            if (op < 5 || mine.empty()) {
                ModelRow r{in, drug, "N" + std::to_string(step), 1 + pick(20),
                           prices[pick(std::size(prices))], kUnbooked};
                t.insert();
                number.setAsString(r.number);
                quantity.setAsInteger(r.quantity);
                price.setAsFloat(r.price);
                if (pick(6) == 0) {
                    r.remark = remarks[pick(3)];
                    remark.setAsString(r.remark);
                }
                t.post();
                modelPost(r, drugs[drug], 0, 0);
                rows.push_back(r);
            } else {
                ModelRow& r = rows[mine[static_cast<std::size_t>(pick(static_cast<int>(mine.size())))]];
                // A linked table shows the rows of the current drug only.
                if (!detached[in ? 0 : 1]) {
                    ASSERT_TRUE(f.Tablekucun->locateText("Bianma", codes[r.drug]));
                }
                ASSERT_TRUE(t.locateText(in ? "Rkdbianhao" : "Ckdbianhao", r.number)) << r.number;
                t.edit();
                const std::int32_t q0 = r.quantity;
                const std::int64_t p0 = tenThousandths(r.price);
                if (pick(2)) r.quantity = pick(25) - 2;
                if (pick(2)) r.price = prices[pick(std::size(prices))];
                if (pick(4) == 0) r.remark = remarks[pick(3)];
                quantity.setAsInteger(r.quantity);
                price.setAsFloat(r.price);
                remark.setAsString(r.remark);
                t.post();
                modelPost(r, drugs[r.drug], q0, p0);
            }
            ASSERT_EQ(t.state(), data::State::Browse);
        }

        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(codes[i]);
            const store::Row got = figures(codes[i]);
            EXPECT_EQ(intOf(got[0]), drugs[i].kucun);
            EXPECT_EQ(intOf(got[1]), drugs[i].rukuzs);
            EXPECT_EQ(intOf(got[2]), drugs[i].chukuzs);
            EXPECT_EQ(dstest::asDouble(got[3]), drugs[i].rukuzje);
            EXPECT_EQ(dstest::asDouble(got[4]), drugs[i].chukuzje);
        }
        for (const ModelRow& r : rows) {
            const std::string sql = r.in ? "SELECT Rkbz FROM ruku WHERE Rkdbianhao = ?1"
                                         : "SELECT Ckbz FROM chuku WHERE Ckdbianhao = ?1";
            EXPECT_EQ(value(sql, {r.number}), store::Value(r.remark)) << r.number;
        }
    }
}

}  // namespace
