// A window's client area as bands: bands aligned to the top stack downwards
// in the order they are added, bands aligned to the bottom stack upwards
// (the last one added is the lowest), left and right bands share what is left
// between them (left ones from the left edge in order, right ones ending at
// the right edge in order), and the fill band takes the rest. A larger window
// therefore enlarges only the fill band.
//
// A splitter is a band too. Dragging it resizes the band on its outer side:
// a top splitter the band directly above it, a bottom splitter the band
// directly below it, a left splitter the band to its left, a right splitter
// the band to its right; the fill band gives or takes the difference. A band
// cannot be dragged smaller than the minimum (30 pixels); dragged further it
// snaps shut (size 0), and it cannot grow beyond what leaves the fill band
// the minimum.
#pragma once

#include <QLayout>
#include <QWidget>
#include <vector>

namespace ui {

class BandLayout;

enum class Align { Top, Bottom, Left, Right, Fill };

class Splitter : public QWidget {
    Q_OBJECT
public:
    Splitter(Align align, QWidget* parent = nullptr);
    Align align() const { return align_; }
    // The band this splitter resizes (nullptr when there is none).
    QWidget* resizedBand() const;

    int minSize() const { return minSize_; }
    void setMinSize(int px) { minSize_ = px; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class BandLayout;
    Align align_;
    int minSize_ = 30;
    BandLayout* layout_ = nullptr;
    bool dragging_ = false;
    int pressPos_ = 0;    // global coordinate along the drag axis
    int startSize_ = 0;  // size of the resized band when the drag began
};

class BandLayout : public QLayout {
    Q_OBJECT
public:
    explicit BandLayout(QWidget* parent = nullptr);
    ~BandLayout() override;

    // Adds a band: `size` is the height of a top or bottom band, the width
    // of a left or right band, and ignored for the fill band. The widget is
    // reparented to the layout's widget.
    void addBand(QWidget* widget, Align align, int size = 0);
    // Adds a splitter band of the given thickness and returns it.
    Splitter* addSplitter(Align align, int thickness = 3);

    // The current height (top/bottom) or width (left/right) of a band.
    int bandSize(const QWidget* widget) const;
    void setBandSize(const QWidget* widget, int size);

    // The band a splitter resizes.
    QWidget* bandResizedBy(const Splitter* splitter) const;
    // Moves a splitter by `delta` pixels from a band size of `startSize`
    // (positive: down or right), applying the minimum and the snapping.
    void dragSplitter(Splitter* splitter, int startSize, int delta);

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    struct Band {
        QLayoutItem* item;
        Align align;
        int size;
    };
    int indexOf(const QWidget* widget) const;
    int fillRoom(int exceptIndex) const;  // room the fill band has along the band's axis
    std::vector<Band> bands_;
};

}  // namespace ui
