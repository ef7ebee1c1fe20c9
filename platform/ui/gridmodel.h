// The item model of a DBGrid: rows of the grid's dataset, columns of the
// grid. Only asked cells are read, so large tables stay cheap. An open but
// empty dataset shows one blank row to type into (typing starts a row).
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/ui/dbgrid.h"

namespace ui {

// A stored value as the grid shows it, or as its cell editor starts.
QString cellText(const data::Field& field, const store::Value& value, bool forEditing = false);
// The system's locale changed: amounts are formatted anew.
void forgetCurrencyTexts();

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setDataset(data::Dataset* ds) {
        dataset_ = ds;
        forgetKeptTexts();
    }
    data::Dataset* dataset() const { return dataset_; }
    // False when the columns were the same as before: then the model was not
    // reset, only its rows refreshed.
    bool setColumns(const std::vector<Column>& columns);
    void setTitleFont(const QFont& font) { titleFont_ = font; }

    // The field of a column in the current dataset, or nullptr.
    data::Field* fieldOf(int column) const;
    // Finds the fields of the columns again (the dataset opened or changed).
    void bindFields();
    // Brings the row count in line with the dataset, announcing added or
    // dropped rows at the end, and tells the views that every row may show
    // other values.
    void refreshRows();
    void rowChanged(int row);
    // The current row or its state changed: indicatorChangedAt for the row
    // that showed the indicator and for the one that shows it now.
    void indicatorChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    bool editable(int column) const;

signals:
    void indicatorChangedAt(int row);

private:
    int datasetRows() const;
    QString shownText(int row, int column, const data::Field& field) const;

    // The texts of the cells last shown, a slot per row modulo kKeptRows and
    // column: a screen is read again on every paint and after every
    // keystroke, mostly unchanged. A kept text is used only for the same
    // field and a value equal to the one it was made from, so it is always
    // the text cellText gives for the value read now.
    struct KeptText {
        std::uint64_t generation = 0;  // valid while equal to keptGeneration_
        int row = -1;
        const data::Field* field = nullptr;
        store::Value value;
        QString text;
    };
    static constexpr int kKeptRows = 64;
    mutable std::vector<KeptText> kept_;
    std::uint64_t keptGeneration_ = 1;
    void forgetKeptTexts();

    data::Dataset* dataset_ = nullptr;
    std::vector<Column> columns_;
    std::vector<int> fieldIndex_;
    QFont titleFont_;
    int rows_ = 0;
    int indicatorRow_ = -1;  // the row whose indicator was last shown
};

}  // namespace ui
