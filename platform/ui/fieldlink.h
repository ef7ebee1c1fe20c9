// The tie of a data-aware control to one field of its data source's current
// row: the data source and field name it follows, the field they give now,
// and the data source's events passed on to the control. A data source
// destroyed before its control is let go of, and the control shows nothing.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "platform/data/datasource.h"

namespace data {
class Field;
}

namespace ui {

class FieldLink {
public:
    using EventHandler = std::function<void(data::Event, const data::Field*)>;

    // `onEvent` hears the data source's events; `reload` runs whenever what
    // the control shows may be another field now: a new data source or field
    // name, or the data source going away.
    FieldLink(EventHandler onEvent, std::function<void()> reload);
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const { return source_; }
    // Letter case ignored; may change at run time.
    void setDataField(const QString& field);
    const QString& dataField() const { return fieldName_; }
    // The bound field, nullptr when the dataset is closed or has no such field.
    data::Field* field() const;

private:
    void dispatch(data::Event ev, const data::Field* field);

    EventHandler onEvent_;
    std::function<void()> reload_;
    data::DataSource* source_ = nullptr;
    QString fieldName_;
    // The name as the dataset looks fields up: asked on every event of every
    // bound control, so converted once, when the name is set.
    std::string fieldKey_;
    data::DataSource::Subscription subscription_;
};

}  // namespace ui
