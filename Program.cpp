/*
 * Creates the forms through the application object, which leaves them reachable as the globals
 * Form1 to Form8; code that uses those, as the benchmarks do, has to run after this call.
 */
#include "Program.h"

#include "game/Unit1.h"
#include "game/ch2.h"
#include "info/Unit5.h"
#include "info/Unit6.h"
#include "info/Unit7.h"
#include "info/Unit8.h"
#include "records/Unit3.h"
#include "records/Unit4.h"
#include "shell/Application.h"

void CreateForms(shell::Application& application) {
    application.Title = QStringLiteral("Игра \"Числовик\"");
    application.CreateForm(Form2);
    Form2->Show();
    application.CreateForm(Form1);
    application.CreateForm(Form3);
    application.CreateForm(Form4);
    application.CreateForm(Form5);
    application.CreateForm(Form6);
    application.CreateForm(Form7);
    application.CreateForm(Form8);
}
