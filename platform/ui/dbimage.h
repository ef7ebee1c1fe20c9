// The picture pane bound to a graphic field: shows the current row's picture
// stretched to the pane (proportions not kept), blank when the field is
// empty. Only bitmaps are stored, in the format of picture_format.h.
//
// Keys while it has the focus: Ctrl+V or Shift+Insert paste, Ctrl+C or
// Ctrl+Insert copy, Ctrl+X or Shift+Delete cut, Esc shows the stored picture
// again. A stored picture that is no readable bitmap is reported through the
// error box; the pane stays blank and the table keeps its state.
#pragma once

#include <QFrame>
#include <QImage>
#include <functional>

#include "platform/data/datasource.h"
#include "platform/ui/fieldlink.h"

namespace data {
class Field;
}

namespace ui {

class DBImage : public QFrame {
    Q_OBJECT
public:
    explicit DBImage(QWidget* parent = nullptr);
    ~DBImage() override;

    void setDataSource(data::DataSource* source) { link_.setDataSource(source); }
    data::DataSource* dataSource() const { return link_.dataSource(); }
    // The field shown (letter case ignored); may change at run time.
    void setDataField(const QString& field) { link_.setDataField(field); }
    QString dataField() const { return link_.dataField(); }
    // The bound field, nullptr when the dataset is closed or has no such field.
    data::Field* field() const { return link_.field(); }

    // The picture shown (null when blank).
    const QImage& picture() const { return picture_; }

    // Pastes the clipboard's bitmap: nothing when the clipboard holds no
    // bitmap or the table cannot be edited; otherwise the table goes into
    // edit (a new row when it has none) and the pane shows the picture,
    // which reaches the field when the row is written (posted, or left with
    // changes); Cancel or Esc drop it. Returns whether it pasted.
    bool pasteFromClipboard();
    void copyToClipboard() const;
    // Copies the picture and clears the pane (after asking for edit); the
    // field is emptied when the row is written.
    bool cutToClipboard();
    // Shows the stored picture again, dropping a paste or cut not yet written.
    void restoreStored();
    // A paste or cut waits for the row to be written.
    bool hasPendingPicture() const { return pending_; }

    std::function<void()> onDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void dataEvent(data::Event ev, const data::Field* field);
    void load();
    bool ensureEditing();
    void writePending();
    void dropPending();

    FieldLink link_;
    QImage picture_;
    // The field's value when the pane last loaded it (for Esc).
    std::vector<unsigned char> stored_;
    bool storedNull_ = true;
    bool loaded_ = false;
    bool pending_ = false;
    bool writing_ = false;
};

}  // namespace ui
