// Group box and label: plain Qt controls with the window font.
#pragma once

#include <QGroupBox>
#include <QLabel>

namespace ui {

class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupBox(const QString& caption = {}, QWidget* parent = nullptr);
};

// A label of fixed size showing its text as written ("&" is no accelerator here).
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& text = {}, QWidget* parent = nullptr);
};

}  // namespace ui
