// Joins a dataset to the controls and detail tables that follow it. A data
// source can be pointed at another dataset (or none) at run time; its
// listeners hear the events of whichever dataset it has.
#pragma once

#include <functional>
#include <memory>

#include "platform/data/dataset.h"

namespace data {

class DataSource {
public:
    using Listener = std::function<void(Event, const Field*)>;

    // Keeps a listener subscribed while it lives.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept;
        Subscription& operator=(Subscription&&) noexcept;
        ~Subscription();
        void reset();

    private:
        friend class DataSource;
        struct Registry;
        std::weak_ptr<Registry> registry_;
        int id_ = 0;
    };

    explicit DataSource(Dataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Dataset* dataset() const { return dataset_; }
    // Listeners hear DataSetChanged (and ActiveChanged) after a switch.
    void setDataset(Dataset* dataset);

    // Auto-edit (on by default): typing into a bound control puts the dataset
    // into edit. edit() is what a control calls before it writes a field: it
    // returns true when the dataset is in edit or insert afterwards.
    bool autoEdit = true;
    bool edit();

    [[nodiscard]] Subscription subscribe(Listener listener);

    // True while the data source itself is being destroyed (its listeners
    // hear a last ActiveChanged with no dataset).
    bool destroying() const { return destroying_; }

private:
    // What the dataset calls.
    friend class Dataset;
    void dispatch(Event ev, const Field* field);
    void forgetDataset();  // the dataset is being destroyed
    bool destroying_ = false;
    Dataset* dataset_ = nullptr;
    std::shared_ptr<Subscription::Registry> registry_;
};

}  // namespace data
