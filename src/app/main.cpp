/*
 * Creates the application and main window, sends big errors to its status line, then runs the
 * event loop.
 */
#include "app/MainForm.h"
#include "app/TarrabelApplication.h"

int main(int argc, char** argv) {
    tarrabel::TarrabelApplication application(argc, argv);
    tarrabel::TMainForm mainForm;
    application.SetBigErrorHandler([&mainForm] { mainForm.SetStatusText("Big Error"); });
    mainForm.show();
    return application.exec();
}
