/*
 * Wraps every event delivery. An exception escaping a handler runs the registered big-error
 * handler, if there is one, and then exits with code 1.
 */
#include "app/TarrabelApplication.h"

#include <exception>

namespace tarrabel {

TarrabelApplication::TarrabelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Tarrabel");
}

bool TarrabelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (bigError_) {
            bigError_();
        }
        exit(1);
        return true;
    }
}

} // namespace tarrabel
