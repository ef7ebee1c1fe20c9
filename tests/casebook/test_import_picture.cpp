// Pictures brought across from the old tables show in the main window,
// whether or not the old program wrote its graphic header before them.
#include <QApplication>
#include <filesystem>
#include <sstream>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/dbimage.h"
#include "casebook/casebook_tables.h"
#include "tests/casebook/fixture.h"
#include "tests/tools/paradox_fixture.h"
#include "tools/clinic-store/import_paradox.h"

namespace {

using casebook_test::CasebookTest;
using fixture::Bytes;
using fixture::Cell;

// An old table with every field as the program declares it; rows give
// values by field name, the others stay empty.
fixture::TableLayout oldTable(const store::TableDecl& t, std::vector<std::vector<std::pair<std::string, Cell>>> rows) {
    fixture::TableLayout layout{t.fileName, {}, {}};
    for (const auto& f : t.fields) {
        switch (f.kind) {
            case store::Kind::AutoInc: layout.fields.push_back({f.name, paradox::kAutoInc, 4}); break;
            case store::Kind::Text: layout.fields.push_back({f.name, paradox::kAlpha, f.size}); break;
            case store::Kind::Int16: layout.fields.push_back({f.name, paradox::kShort, 2}); break;
            case store::Kind::Int32: layout.fields.push_back({f.name, paradox::kLong, 4}); break;
            case store::Kind::Date: layout.fields.push_back({f.name, paradox::kDate, 4}); break;
            case store::Kind::Memo: layout.fields.push_back({f.name, paradox::kMemo, f.size + 10}); break;
            case store::Kind::Graphic: layout.fields.push_back({f.name, paradox::kGraphic, f.size + 10}); break;
            case store::Kind::Currency: layout.fields.push_back({f.name, paradox::kCurrency, 8}); break;
        }
    }
    for (const auto& named : rows) {
        std::vector<Cell> row(t.fields.size());
        for (const auto& [name, cell] : named) row[static_cast<std::size_t>(t.fieldIndex(name))] = cell;
        layout.rows.push_back(std::move(row));
    }
    return layout;
}

class ImportPictureTest : public CasebookTest {};

TEST_F(ImportPictureTest, PicturesShowWithAndWithoutTheGraphicHeader) {
    const std::string bmp = fixture::bitmapFile(6, 4);
    const std::string src = dir() + "-old";
    std::filesystem::create_directories(src);
    const auto& decl = casebookDecl();
    fixture::writeTable(src, oldTable(decl.tables[0], {{{"Id", std::int64_t{12}}, {"Xm", "张三"}}}));
    fixture::writeTable(src, oldTable(decl.tables[1],
                                      {{{"Id", std::int64_t{3}}, {"Brid", std::int64_t{12}},
                                        {"Ywjl", Bytes{fixture::withGraphicHeader(bmp)}}},
                                       {{"Id", std::int64_t{5}}, {"Brid", std::int64_t{12}}, {"Ywjl", Bytes{bmp}}}}));
    std::ostringstream progress;
    storetool::importParadox(decl, src, dir(), progress);

    auto& w = openMain();
    ASSERT_EQ(w.TablebingrenId->asInteger(), 12);
    const struct {
        int visit;
        const char* name;
    } cases[] = {{3, "with the graphic header"}, {5, "bitmap file alone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(w.TableBingliId->asInteger(), c.visit);
        EXPECT_EQ(w.DBImage1->picture().size(), QSize(6, 4));
        w.TableBingli->next();
        QApplication::processEvents();
    }
    EXPECT_TRUE(messages.empty()) << messages.front().text.toStdString();
}

}  // namespace
