// A temporary store with one small table, its dataset and data source, and
// the seams scripted: messages and confirmations are recorded and answered
// by the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/datasource.h"
#include "platform/data/session.h"
#include "platform/data/table.h"
#include "platform/store/database.h"
#include "platform/ui/seams.h"

namespace uitest {

inline store::TableDecl peopleDecl() {
    using store::Kind;
    return {"people.DB",
            {{"Id", Kind::AutoInc, 0, "编号", true},
             {"Name", Kind::Text, 10, "姓名"},
             {"Sex", Kind::Text, 2, "性别"},
             {"Age", Kind::Int16, 0, "年龄"},
             {"Seen", Kind::Date, 0, "来诊日期"},
             {"Notes", Kind::Memo, 0, "备注"},
             {"Pic", Kind::Graphic, 0, "图片"},
             {"Price", Kind::Currency, 0, "单价"}},
            {}};
}

// Records what the user would have read and answers confirmations.
struct ScriptedUser {
    std::vector<QString> messages;  // "caption|text"
    std::vector<QString> confirmations;
    ui::Answer answer = ui::Answer::Ok;

    ScriptedUser() {
        ui::seams().message = [this](const QString& c, const QString& t) { messages.push_back(c + "|" + t); };
        ui::seams().confirm = [this](const QString& c, const QString& t) {
            confirmations.push_back(c + "|" + t);
            return answer;
        };
    }
    ~ScriptedUser() { ui::resetSeams(); }
};

class StoreFixture : public ::testing::Test {
protected:
    // Names of the rows the table starts with (Id 1, 2, ...).
    void openWith(const std::vector<std::string>& names) {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/store";
        store::Database::create(dir, store::ProgramDecl{"uitest", "", {peopleDecl()}});
        {
            auto db = store::Database::open(dir);
            for (const std::string& n : names)
                db->insert(peopleDecl(), {store::Value(), store::Value(n), store::Value(), store::Value(),
                                          store::Value(), store::Value(), store::Value(), store::Value()});
        }
        session = data::Session::open(dir);
        table = std::make_unique<data::Table>(*session, peopleDecl());
        source = std::make_unique<data::DataSource>(table.get());
        table->open();
    }

    // The stored rows read back directly from the store: Name by Id order.
    std::vector<std::string> storedNames() {
        auto db = store::Database::open(dir);
        std::vector<std::string> out;
        for (const auto& row : db->query("SELECT Name FROM people ORDER BY Id", {}).rows)
            out.push_back(row[0].isNull() ? std::string("<null>") : row[0].asText());
        return out;
    }

    void TearDown() override {
        source.reset();
        table.reset();
        session.reset();
    }

    ScriptedUser user;
    QTemporaryDir tmp;
    std::string dir;
    std::unique_ptr<data::Session> session;
    std::unique_ptr<data::Table> table;
    std::unique_ptr<data::DataSource> source;
};

}  // namespace uitest
