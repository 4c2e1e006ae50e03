/*
 * Asks the winner for a name and stores it with the move count kept by the main window. Typed text
 * passes through NameValidator, then Edit1Change enables OK once something remains. BitBtn1Click
 * stores the record and resets the round display, while FormClose only returns and tells the same
 * closing line.
 */
#include "records/Unit4.h"

#include "game/Unit1.h"
#include "records/CodePage.h"
#include "records/DataFile.h"
#include "shell/Looks.h"

#include <QValidator>
#include <limits>

TForm4* Form4 = nullptr;

using namespace shell;

namespace {

// A name is one line of the data file: a control character would split or cut it, and a
// character the file's code page lacks would be lost on saving. Both are dropped on entry.
class NameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Filters instead of refusing: the answer is Acceptable even when characters were dropped. For
    // "abXc" with X unfit and the cursor at 3, the text becomes "abc" and the cursor 2, still
    // between b and c.
    State validate(QString& input, int& position) const override {
        QString kept;
        kept.reserve(input.size());
        int keptBeforeCursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!records::fitsTextFile(input.at(i)))
                continue;
            kept += input.at(i);
            if (i < position)
                ++keptBeforeCursor;
        }
        // Characters are only ever left out, so equal sizes mean equal text, and both input and
        // cursor can stay as they are.
        if (kept.size() != input.size()) {
            input = kept;
            position = keptBeforeCursor;
        }
        return Acceptable;
    }
};

} // namespace

TForm4::TForm4()
    : Form({.caption = QStringLiteral("Как тебя зовут?"),
            .outerSize = {429, 217},
            .placement = Placement::Designed,
            .designedPosition = {205, 132},
            .background = colours::blue,
            .called = true}) {
    QWidget* area = client();
    Label1 = new Label(
        area, {11, 16},
        QStringLiteral("Вы отгадали загаданное число за самое меньшее количество попыток!"));
    Label1->setColours({}, colours::lime);
    Label1->setTextFont(fonts::arial(12));
    Label2 = new Label(area, {64, 34},
                       QStringLiteral("Введите ваше имя, чтобы записаться в числе рекордсменов."));
    Label5 = new Label(area, {128, 56}, QStringLiteral(" Так как вас величают? "));
    Label5->setColours(colours::yellow, colours::red);
    Label5->setTextFont(fonts::arial(13, fonts::Bold | fonts::Italic));
    Edit1 = new Edit(area, {144, 80, 121, 21});
    // Edit1 is the validator's QObject parent and deletes it.
    Edit1->setValidator(new NameValidator(Edit1));
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    BitBtn1 = new Button(area, {168, 112, 75, 25}, ButtonKind::OK);
    // Disabled until Edit1Change sees text, so an empty name cannot be confirmed with the button.
    BitBtn1->setEnabled(false);
    Edit1->setAccessibleName(Label5->caption().trimmed());
    Label3 = new Label(area, {56, 152},
                       QStringLiteral("(Список рекордсменов вы можете увидет в <Игра\\Рекорды>"));
    Label4 = new Label(area, {152, 168}, QStringLiteral("главного меню игры)."));
    setTabOrder(Edit1, BitBtn1);
    Edit1->OnChange = [this] { Edit1Change(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
}

void TForm4::FormActivate() {
    FocusControl(Edit1);
}

void TForm4::Edit1Change() {
    // Only emptiness counts: a single space is enough to enable OK.
    BitBtn1->setEnabled(!Edit1->text().isEmpty());
}

void TForm4::BitBtn1Click() {
    // Storing comes first, while Form1 still holds the finished round's values, before
    // resetRoundDisplay. If it throws, none of the steps below run.
    records::storeRecord(Edit1->text(), Form1->moveCount(), Form1->bestLineIndex);
    ReturnTo(*Form1);
    Form1->resetRoundDisplay();
    Form1->tell(againLine);
}

void TForm4::FormClose() {
    ReturnTo(*Form1);
    Form1->tell(againLine);
}
