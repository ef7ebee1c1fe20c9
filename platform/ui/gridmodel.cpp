#include "platform/ui/gridmodel.h"

#include <QLocale>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>

#include "platform/data/field.h"
#include "platform/store/date.h"

namespace ui {
namespace {

// The currency texts last shown, by the value's bits: a screen of rows asks
// for the same few amounts again and again, and the locale's formatting is
// much of what reading a screen costs. Each text is the locale's own; the
// kept texts are dropped when the default locale is set to another, or when
// the system's locale changes (forgetCurrencyTexts).
class CurrencyTexts {
public:
    const QString& of(double value) {
        const QLocale now;
        if (now != locale_) {
            forget();
            locale_ = now;
        }
        const auto bits = std::bit_cast<std::uint64_t>(value);
        Slot& slot = slots_[(bits ^ (bits >> 29) ^ (bits >> 47)) % slots_.size()];
        if (!slot.used || slot.bits != bits) {
            slot.text = locale_.toCurrencyString(value);
            slot.bits = bits;
            slot.used = true;
        }
        return slot.text;
    }
    void forget() {
        for (Slot& s : slots_) s = {};
    }

private:
    struct Slot {
        std::uint64_t bits = 0;
        bool used = false;
        QString text;
    };
    QLocale locale_;
    std::array<Slot, 251> slots_;
};

CurrencyTexts& currencyTexts() {
    thread_local CurrencyTexts texts;
    return texts;
}

}  // namespace

void forgetCurrencyTexts() { currencyTexts().forget(); }

QString cellText(const data::Field& field, const store::Value& v, bool forEditing) {
    switch (field.kind()) {
    case store::Kind::Memo: return v.isNull() ? QStringLiteral("(memo)") : QStringLiteral("(MEMO)");
    case store::Kind::Graphic: return v.isNull() ? QStringLiteral("(graphic)") : QStringLiteral("(GRAPHIC)");
    default: break;
    }
    if (v.isNull()) return {};
    if (v.isText()) return QString::fromStdString(v.asText());
    if (v.isInt()) {
        if (field.kind() == store::Kind::Date)
            return QString::fromStdString(store::dateText(static_cast<int>(v.asInt())));
        return QString::number(v.asInt());
    }
    if (v.isFloat() && field.kind() == store::Kind::Currency) {
        // Shown in the locale's currency format, edited as fixed-point text
        // with two decimals; an editor left unchanged writes nothing back, so
        // the stored value is never rounded to what is shown.
        if (forEditing) return QString::number(v.asFloat(), 'f', 2);
        return currencyTexts().of(v.asFloat());
    }
    if (v.isFloat()) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.asFloat());
        return QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf));
    }
    return {};
}

bool GridModel::setColumns(const std::vector<Column>& columns) {
    if (!columns_.empty() && columns == columns_) {
        // The same columns again: their fields are found again and the rows
        // brought in line, without the reset that makes every view lay
        // itself out from the start.
        bindFields();
        refreshRows();
        return false;
    }
    beginResetModel();
    columns_ = columns;
    bindFields();
    rows_ = datasetRows();
    endResetModel();
    return true;
}

void GridModel::bindFields() {
    forgetKeptTexts();
    fieldIndex_.assign(columns_.size(), -1);
    if (!dataset_) return;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (data::Field* f = dataset_->findField(columns_[i].field.toStdString())) fieldIndex_[i] = f->index();
}

data::Field* GridModel::fieldOf(int column) const {
    if (!dataset_ || column < 0 || column >= static_cast<int>(fieldIndex_.size())) return nullptr;
    const int fi = fieldIndex_[static_cast<size_t>(column)];
    if (fi < 0 || fi >= static_cast<int>(dataset_->fields().size())) return nullptr;
    return dataset_->fields()[static_cast<size_t>(fi)].get();
}

int GridModel::datasetRows() const {
    if (!dataset_ || !dataset_->active()) return 0;
    return std::max(1, dataset_->rowCount());
}

void GridModel::refreshRows() {
    const int now = datasetRows();
    if (now > rows_) {
        beginInsertRows({}, rows_, now - 1);
        rows_ = now;
        endInsertRows();
    } else if (now < rows_) {
        beginRemoveRows({}, now, rows_ - 1);
        rows_ = now;
        endRemoveRows();
    }
    if (rows_ > 0 && !columns_.empty()) emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    indicatorChanged();
}

void GridModel::rowChanged(int row) {
    if (row < 0 || row >= rows_ || columns_.empty()) return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void GridModel::indicatorChanged() {
    // Only the rows whose indicator changes: a header told about every row
    // of a large table would visit each of them. Not as header data changed:
    // a view answers that by laying out all of itself again, on every move,
    // while the indicator's column and the rows keep their sizes.
    const int now = dataset_ && dataset_->active() ? dataset_->currentRow() : -1;
    for (int row : {indicatorRow_, now})
        if (row >= 0 && row < rows_) emit indicatorChangedAt(row);
    indicatorRow_ = now;
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount()) return {};
    const data::Field* f = fieldOf(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (!f || index.row() >= dataset_->rowCount()) return QString();
        try {
            if (role == Qt::DisplayRole) return shownText(index.row(), index.column(), *f);
            return cellText(*f, dataset_->valueAt(index.row(), f->index()), true);
        } catch (const std::exception&) {
            // A row that cannot be read shows blank; the error reaches the
            // user when the row is moved to.
            return QString();
        }
    }
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = columns_[static_cast<size_t>(index.column())].align;
        if (!a) {
            const bool number = f && (f->kind() == store::Kind::AutoInc || f->kind() == store::Kind::Int16 ||
                                      f->kind() == store::Kind::Int32 || f->kind() == store::Kind::Currency);
            a = number ? Qt::AlignRight : Qt::AlignLeft;
        }
        return QVariant::fromValue(a | Qt::AlignVCenter);
    }
    default: return {};
    }
}

QString GridModel::shownText(int row, int column, const data::Field& field) const {
    store::Value value = dataset_->valueAt(row, field.index());
    // Amounts keep their texts by locale themselves (CurrencyTexts).
    if (field.kind() == store::Kind::Currency) return cellText(field, value);
    if (kept_.empty()) kept_.resize(static_cast<std::size_t>(kKeptRows) * columns_.size());
    KeptText& k = kept_[static_cast<std::size_t>(row % kKeptRows) * columns_.size() + static_cast<std::size_t>(column)];
    if (k.generation != keptGeneration_ || k.row != row || k.field != &field || !(k.value == value)) {
        k.text = cellText(field, value);
        k.generation = keptGeneration_;
        k.row = row;
        k.field = &field;
        k.value = std::move(value);
    }
    return k.text;
}

void GridModel::forgetKeptTexts() {
    // The fields may be other ones now, possibly at the addresses of the old
    // ones: every kept text goes out of date at once. The slots themselves
    // stay (this runs on every change of the dataset) unless the number of
    // columns changed.
    if (kept_.size() != static_cast<std::size_t>(kKeptRows) * columns_.size()) kept_.clear();
    ++keptGeneration_;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount()) return {};
        const Column& c = columns_[static_cast<size_t>(section)];
        switch (role) {
        case Qt::DisplayRole: return c.title;
        case Qt::TextAlignmentRole: return QVariant::fromValue(c.titleAlign | Qt::AlignVCenter);
        case Qt::FontRole: return titleFont_;
        default: return {};
        }
    }
    if (section < 0 || section >= rows_) return {};
    if (role == Qt::DisplayRole) {
        // The indicator: the current row, and whether it is being edited or new.
        if (!dataset_ || section != dataset_->currentRow()) return QString();
        switch (dataset_->state()) {
        case data::State::Insert: return QStringLiteral("*");
        case data::State::Edit: return QStringLiteral("I");
        default: return QStringLiteral("\u25B6");
        }
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

bool GridModel::editable(int column) const {
    if (!dataset_ || !dataset_->active() || !dataset_->canModify()) return false;
    if (column < 0 || column >= columnCount() || columns_[static_cast<size_t>(column)].readOnly) return false;
    const data::Field* f = fieldOf(column);
    if (!f || f->readOnly()) return false;
    switch (f->kind()) {
    case store::Kind::AutoInc:
    case store::Kind::Memo:
    case store::Kind::Graphic: return false;
    default: return true;
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

}  // namespace ui
