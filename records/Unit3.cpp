/*
 * Shows the records table in a memo that is refilled on every activation. FormActivate opens the
 * data file and reads two lines for each level, and the file then stays open while the window is
 * up. The OK button and FormClose both leave through returnToMainWindow, which closes it.
 */
#include "records/Unit3.h"

#include "game/Unit1.h"
#include "records/DataFile.h"
#include "shell/Looks.h"

#include <QScopeGuard>

TForm3* Form3 = nullptr;

using namespace shell;

TForm3::TForm3()
    : Form({.caption = QStringLiteral("Список рекордсменов"),
            .outerSize = {379, 254},
            .placement = Placement::Designed,
            .designedPosition = {204, 151},
            .background = colours::lime,
            .called = true}) {
    QWidget* area = client();
    Label2 = new Label(area, {20, 20}, QStringLiteral("  Уровень  "));
    Label2->setColours(colours::red, {});
    Label5 = new Label(area, {20, 32}, QStringLiteral("сложности "));
    Label5->setColours(colours::red, {});
    Label1 = new Label(area, {160, 24}, QStringLiteral(" Имя "));
    Label1->setColours(colours::yellow, {});
    Label3 = new Label(area, {264, 24}, QStringLiteral(" Количество ходов "));
    Label3->setColours(colours::fuchsia, {});
    Me = new Memo(area, {0, 48, 371, 121}, ScrollBars::None);
    Me->setBorder(false);
    Me->setColours(colours::aqua, palette().color(QPalette::WindowText));
    // Read a row at a time with the arrow keys; the name says what the columns are.
    Me->setAccessibleName(QStringLiteral("Рекорды: уровень, имя, количество ходов"));
    BitBtn1 = new Button(area, {144, 184, 75, 25}, ButtonKind::OK);
    setTabOrder(Me, BitBtn1);
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
}

void TForm3::FormActivate() {
    // Cleared before the file is opened: if opening throws, the guard below does not exist yet and
    // the memo stays empty instead of showing old rows.
    Me->clear();
    records::openOrCreate(dataFile);
    QStringList rows;
    // Set at once, and also when a line fails: the rows read before it stay.
    const auto show = qScopeGuard([&] { Me->setLines(rows); });
    for (int level = 1; level <= 8; ++level) {
        // The name line comes before the count line, so level 3 takes the fifth and sixth lines
        // read here. Two separate statements fix that order, which C++ would not guarantee between
        // arguments of one call.
        const QString name = records::readShownLine(dataFile);
        const QString count = records::readShownLine(dataFile);
        rows << records::recordRow(level, name, count);
    }
}

void TForm3::returnToMainWindow() {
    // The return comes before close(), which may throw, and does so with code 103 if the file is
    // not open.
    ReturnTo(*Form1);
    dataFile.close();
}

void TForm3::BitBtn1Click() {
    returnToMainWindow();
}

void TForm3::FormClose() {
    returnToMainWindow();
}
