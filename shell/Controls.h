#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>
#include <functional>
#include <optional>

namespace shell {

// An opaque one-line label that sizes itself to its text.
class Label : public QLabel {
    Q_OBJECT
  public:
    Label(QWidget* parent, QPoint position, const QString& caption);
    void setCaption(const QString& caption);
    QString caption() const { return text(); }
    void setColours(const QColor& background, const QColor& text);
    void setTextFont(const QFont& font);
    // A left click (pressed and released over the label); without it clicks go to the window.
    std::function<void()> OnClick;

  protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void fitText();
    bool fitted_ = false;
};

// An image view: the picture at its natural size from the top-left corner, never stretched.
// It is decoded when the view is first painted, which keeps it out of the program's start-up.
class Image : public QLabel {
    Q_OBJECT
  public:
    Image(QWidget* parent, QRect geometry, QString picture);
    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QPixmap pictureFor(double ratio) const;
    QString picture_;
    QPixmap shown_;
    double shownRatio_ = 0;
};

// A single-line input field whose change handler runs inside the error boundary.
class Edit : public QLineEdit {
    Q_OBJECT
  public:
    Edit(QWidget* parent, QRect geometry);
    std::function<void()> OnChange;
};

enum class ScrollBars { None, Both };

// A read-only multi-line text box: it takes Enter and Escape itself, never Tab.
class Memo : public QPlainTextEdit {
    Q_OBJECT
  public:
    Memo(QWidget* parent, QRect geometry, ScrollBars scrollBars);
    void add(const QString& line);
    // The whole text at once, laid out once.
    void setLines(const QStringList& lines);
    void clear();
    // Applied when the box is first shown: a new font lays the whole text out again.
    void setTextFont(const QFont& font);
    // The font the text is shown in, also before the box first shows.
    QFont textFont() const { return pendingFont_.value_or(font()); }
    QStringList lines() const;
    void setColours(const QColor& background, const QColor& text);
    void setBorder(bool sunken);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    std::optional<QFont> pendingFont_;
};

// A radio button is a tab stop only while it is the selected one of its group.
class RadioButton : public QRadioButton {
    Q_OBJECT
  public:
    RadioButton(QWidget* parent, QRect geometry, const QString& caption);
};

// A captioned frame drawn behind controls that are not its children.
class GroupFrame : public QGroupBox {
    Q_OBJECT
  public:
    GroupFrame(QWidget* parent, QRect geometry, const QString& caption);
};

} // namespace shell
