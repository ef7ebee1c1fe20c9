// Export of every table as CSV: byte-order mark, display labels, quoting,
// exact numbers, pictures left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "tests/tools/tool_runner.h"
#include "tools/clinic-store/export_csv.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolHome;

TEST(Export, QuotesAsSpreadsheetsExpect) {
    struct Case {
        const char* value;
        const char* field;
    };
    const Case cases[] = {
        {"张三", "张三"},
        {"", ""},
        {"杭州,西湖区", "\"杭州,西湖区\""},
        {"他说\"好\"", "\"他说\"\"好\"\"\""},
        {"第一行\r\n第二行", "\"第一行\r\n第二行\""},
        {"行\n", "\"行\n\""},
        {" 前有空格", "\" 前有空格\""},
    };
    for (const auto& c : cases) EXPECT_EQ(storetool::csvField(c.value), c.field) << c.value;
}

TEST(Export, EveryTableWithLabelsAndWithoutPictures) {
    ToolHome home;
    const std::string dir = home.sub("data");
    store::Database::create(dir, casebookDecl());
    {
        auto db = store::Database::open(dir);
        const auto& patients = casebookDecl().tables[0];
        store::Row p(patients.fields.size());
        p[1] = store::Value("张\"三");
        p[3] = store::Value(45);
        p[6] = store::Value("杭州,西湖区");
        p[8] = store::Value(store::dayNumber(2007, 7, 1));
        p[12] = store::Value("妻\n子");
        db->insert(patients, p);
        db->insert(patients, store::Row(patients.fields.size()));
        const auto& visits = casebookDecl().tables[1];
        store::Row v(visits.fields.size());
        v[1] = store::Value(1);
        v[4] = store::Value("头痛三天");
        v[11] = store::Value(store::Blob{'B', 'M', 0, 1, 2});
        db->insert(visits, v);
    }
    const std::string out = home.sub("csv");
    const auto r = home.run({"export", "casebook", out, dir});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(tooltest::fileBytes(out + "/bingren.csv"),
              bom +
                  "病历号,姓名,性别,年龄,工作单位,联系电话,通讯地址,电子邮箱,初诊日期,复诊预约时间,是否已提示复诊,"
                  "对方回复,家庭成员\r\n"
                  "1,\"张\"\"三\",,45,,,\"杭州,西湖区\",,2007-07-01,,,,\"妻\n子\"\r\n"
                  "2,,,,,,,,,,,,\r\n");
    const std::string visits = tooltest::fileBytes(out + "/binglitw.csv");
    EXPECT_EQ(visits.rfind(bom + "就诊连续号,病历号,来诊日期,病人自述,现病史,", 0), 0u) << visits;
    EXPECT_EQ(visits.find("B超缩图"), std::string::npos) << visits;
    EXPECT_NE(visits.find("B超位置"), std::string::npos) << visits;
    EXPECT_NE(visits.find("\r\n1,1,,,头痛三天,"), std::string::npos) << visits;
    struct stat st {};
    ASSERT_EQ(::stat((out + "/bingren.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

TEST(Export, CurrencyValuesAreWrittenExactly) {
    ToolHome home;
    const std::string dir = home.sub("stock");
    store::Database::create(dir, drugstockDecl());
    {
        auto db = store::Database::open(dir);
        const auto& drugs = *drugstockDecl().findTable("kucun.db");
        store::Row d(drugs.fields.size());
        d[0] = store::Value("YP001");
        d[8] = store::Value(10.0 / 3.0);
        d[9] = store::Value(0.1);
        d[10] = store::Value(12.5);
        db->insert(drugs, d);
    }
    ASSERT_EQ(home.run({"export", "drugstock", home.sub("csv"), dir}).exitCode, 0);
    const std::string csv = tooltest::fileBytes(home.sub("csv/kucun.csv"));
    EXPECT_NE(csv.find("\r\nYP001,,,,,,,,3.3333333333333335,0.1,12.5,,\r\n"), std::string::npos) << csv;
    for (const char* f : {"gongyingshang.csv", "ruku.csv", "chuku.csv"})
        EXPECT_TRUE(fs::exists(home.sub("csv/") + f)) << f;
}

}  // namespace
