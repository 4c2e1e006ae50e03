#pragma once

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <cstdint>
#include <functional>

namespace shell {

class Form;

enum class ButtonKind { None, OK, Close, Ignore };

// The game's push button: a kind (OK is the default button, Close closes its window),
// a 32-bit Tag, a caption whose "&" marks the access key, and a two-image glyph.
class Button : public QPushButton {
    Q_OBJECT
  public:
    Button(QWidget* parent, QRect geometry, ButtonKind kind, const QString& caption = {});

    std::int32_t Tag = 0;
    std::function<void()> OnClick;

    ButtonKind kind() const { return kind_; }
    const QString& caption() const { return caption_; }
    // The letter after "&", or a null character.
    QChar accessKey() const { return accessKey_; }
    bool matchesAccessKey(const QString& typed) const;
    // A 36 x 18 picture: the enabled image left, the disabled image right.
    void setGlyph(const QString& picture);
    // Would Enter click this button now?
    bool isDefaultNow() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    void clickedByPlayer();
    Form* form() const;
    void loadGlyph(double ratio);

    ButtonKind kind_;
    QString caption_;
    QString shownText_;
    int accessIndex_ = -1;
    QChar accessKey_;
    QString glyphPicture_;
    QImage glyph_;
    double glyphRatio_ = 0;
    QPixmap enabledGlyph_;
    QPixmap disabledGlyph_;
};

} // namespace shell
