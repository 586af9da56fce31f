#pragma once

#include <QApplication>
#include <functional>

namespace tarrabel {

// The application object. An error that escapes an event handler is reported on the main
// window's status line as "Big Error", and the program ends.
class TarrabelApplication : public QApplication {
public:
    TarrabelApplication(int& argc, char** argv);
    void SetBigErrorHandler(std::function<void()> handler) { bigError_ = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::function<void()> bigError_;
};

} // namespace tarrabel
