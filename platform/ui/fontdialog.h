// The font choice: a dialog preset with a control's font and text colour,
// offering name, style and size, the effects (underline, strikeout) and the
// colour. Only a confirmed choice is returned; a cancelled dialog gives
// nullopt.
#pragma once

#include <QDialog>
#include <optional>

#include "platform/ui/seams.h"

class QComboBox;
class QDialogButtonBox;
class QFontDialog;
class QWidget;

namespace ui {

class FontDialog : public QDialog {
    Q_OBJECT
public:
    explicit FontDialog(const FontChoice& preset, QWidget* parent = nullptr);

    // What the dialog shows now.
    FontChoice choice() const;
    // The choice once the user confirmed it with OK; nullopt before that and
    // after Cancel.
    std::optional<FontChoice> confirmedChoice() const;

    QFontDialog* fontPicker() const { return fontPicker_; }
    QComboBox* colorBox() const { return colorBox_; }
    QDialogButtonBox* buttons() const { return buttons_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presetColor(const QColor& color);

    QFontDialog* fontPicker_;
    QComboBox* colorBox_;
    QDialogButtonBox* buttons_;
};

// Shows the dialog modally; runs through seams().chooseFont when a test
// scripts it.
std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& preset);

// A control's text colour as the font choice presets and applies it: the
// colour its text is drawn in (a grid's cells, not its titles).
QColor textColor(const QWidget& control);
void setTextColor(QWidget& control, const QColor& color);

}  // namespace ui
