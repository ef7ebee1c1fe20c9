#include "platform/ui/fieldlink.h"

#include <utility>

#include "platform/data/field.h"

namespace ui {

FieldLink::FieldLink(EventHandler onEvent, std::function<void()> reload)
    : onEvent_(std::move(onEvent)), reload_(std::move(reload)) {}

void FieldLink::setDataSource(data::DataSource* source) {
    if (source == source_) return;
    subscription_.reset();
    source_ = source;
    if (source_)
        subscription_ = source_->subscribe([this](data::Event ev, const data::Field* f) { dispatch(ev, f); });
    reload_();
}

void FieldLink::setDataField(const QString& field) {
    fieldName_ = field;
    fieldKey_ = field.toStdString();
    reload_();
}

data::Field* FieldLink::field() const {
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    if (!ds || !ds->active() || fieldKey_.empty()) return nullptr;
    return ds->findField(fieldKey_);
}

void FieldLink::dispatch(data::Event ev, const data::Field* field) {
    if (source_ && source_->destroying()) {
        // The window's data sources go before its controls.
        source_ = nullptr;
        reload_();
        return;
    }
    onEvent_(ev, field);
}

}  // namespace ui
