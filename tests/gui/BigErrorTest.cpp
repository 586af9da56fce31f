// An error that escapes an event handler: "Big Error" on the status line, and the program ends.
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "app/MainForm.h"
#include "app/TarrabelApplication.h"

namespace {

class Throwing : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            throw std::runtime_error("escaped");
        }
        return QObject::event(e);
    }
};

} // namespace

int main(int argc, char** argv) {
    tarrabel::TarrabelApplication application(argc, argv);
    tarrabel::TMainForm form;
    application.SetBigErrorHandler([&form] { form.SetStatusText("Big Error"); });
    Throwing thrower;
    QTimer::singleShot(0, [&] { QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User)); });
    QTimer::singleShot(5000, [&] { application.exit(3); }); // never reached when it works
    const int code = application.exec();
    const QString status = form.findChild<QLineEdit*>("TxtStatus")->text();
    const bool ok = code == 1 && status == "Big Error";
    std::printf("exit code %d, status \"%s\": %s\n", code, qPrintable(status), ok ? "ok" : "wrong");
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
