#include "platform/data/datasource.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace data {

struct DataSource::Subscription::Registry {
    std::vector<std::pair<int, Listener>> listeners;
    int nextId = 1;
};

DataSource::Subscription::Subscription(Subscription&& o) noexcept
    : registry_(std::move(o.registry_)), id_(std::exchange(o.id_, 0)) {}

DataSource::Subscription& DataSource::Subscription::operator=(Subscription&& o) noexcept {
    if (this != &o) {
        reset();
        registry_ = std::move(o.registry_);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

DataSource::Subscription::~Subscription() { reset(); }

void DataSource::Subscription::reset() {
    if (auto reg = registry_.lock())
        std::erase_if(reg->listeners, [&](const auto& l) { return l.first == id_; });
    registry_.reset();
    id_ = 0;
}

DataSource::DataSource(Dataset* dataset) : registry_(std::make_shared<Subscription::Registry>()) {
    setDataset(dataset);
}

DataSource::~DataSource() {
    if (dataset_) dataset_->removeDataSource(this);
    dataset_ = nullptr;
    destroying_ = true;
    // Detail tables linked through this source learn that it goes away.
    try {
        dispatch(Event::ActiveChanged, nullptr);
    } catch (...) {
    }
}

void DataSource::setDataset(Dataset* dataset) {
    if (dataset == dataset_) return;
    if (dataset_) dataset_->removeDataSource(this);
    dataset_ = dataset;
    if (dataset_) dataset_->addDataSource(this);
    dispatch(Event::ActiveChanged, nullptr);
    dispatch(Event::DataSetChanged, nullptr);
}

void DataSource::forgetDataset() {
    dataset_ = nullptr;
    try {
        dispatch(Event::ActiveChanged, nullptr);
    } catch (...) {
        // The dataset is being destroyed; nothing can be done with an error now.
    }
}

bool DataSource::edit() {
    if (!dataset_ || !dataset_->active()) return false;
    if (dataset_->editing()) return true;
    if (!autoEdit || !dataset_->canModify()) return false;
    dataset_->edit();
    return dataset_->editing();
}

DataSource::Subscription DataSource::subscribe(Listener listener) {
    Subscription s;
    const int id = registry_->nextId++;
    registry_->listeners.emplace_back(id, std::move(listener));
    s.registry_ = registry_;
    s.id_ = id;
    return s;
}

void DataSource::dispatch(Event ev, const Field* field) {
    // Listeners may subscribe or unsubscribe (themselves or others) while
    // they run: walk the ids known now and call each one still there.
    std::shared_ptr<Subscription::Registry> reg = registry_;
    std::vector<int> ids;
    ids.reserve(reg->listeners.size());
    for (const auto& l : reg->listeners) ids.push_back(l.first);
    for (int id : ids) {
        auto it = std::find_if(reg->listeners.begin(), reg->listeners.end(),
                               [&](const auto& l) { return l.first == id; });
        if (it == reg->listeners.end()) continue;
        Listener call = it->second;  // the listener may drop itself while it runs
        call(ev, field);
    }
}

}  // namespace data
