// A memo bound to a text or memo field of its data source's current row.
// Typing puts the table into edit (auto edit); what the user types is
// written into the field as it is typed, so the row counts as changed at
// once and nothing typed is lost whichever way the row is left.
#pragma once

#include <QPlainTextEdit>
#include <functional>

#include "platform/data/datasource.h"
#include "platform/ui/fieldlink.h"
#include "platform/ui/ime.h"

namespace data {
class Field;
}

namespace ui {

class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    enum ScrollBars { NoScrollBars, Horizontal, Vertical, Both };

    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    void setDataSource(data::DataSource* source) { link_.setDataSource(source); }
    data::DataSource* dataSource() const { return link_.dataSource(); }
    // The field shown (letter case ignored); may change at run time.
    void setDataField(const QString& field) { link_.setDataField(field); }
    QString dataField() const { return link_.dataField(); }
    // The bound field, nullptr when the dataset is closed or has no such field.
    data::Field* field() const { return link_.field(); }

    void setScrollBars(ScrollBars bars);
    void setWordWrap(bool on);
    void setIme(const Ime& ime);
    const Ime& ime() const { return ime_; }

    std::function<void()> onDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dataEvent(data::Event ev, const data::Field* field);
    void load();
    void loadFrom(const data::Field* f);  // f: the bound field as field() gives it
    void showText(const QString& text);
    void shapeFor(const QString& text);
    bool ensureEditing();
    void userChanged();

    FieldLink link_;
    Ime ime_;
    int loading_ = 0;
    bool writing_ = false;
    bool loadWaits_ = false;  // for the end of the operation that started a new row
};

}  // namespace ui
