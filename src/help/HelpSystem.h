#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTextBrowser;
class QWidget;

namespace tarrabel {

// The program's help: HTML topics shipped with it, shown in a help window of its own.
class HelpSystem : public QObject {
    Q_OBJECT
public:
    // Outcomes of showing a topic.
    enum Result { Shown = 0, NotInstalled = 1 };

    // Help contexts of the windows.
    enum Context {
        ConfigurationContext = 1000,
        MainWindowContext = 1004,
        MonitorContext = 1005,
        LogContext = 1006,
    };

    explicit HelpSystem(const QString& folder, QObject* parent = nullptr);
    ~HelpSystem() override { CloseAll(); }

    // Where the topics are: beside the program ("help"), or where it is installed
    // ("../share/tarrabel/help").
    static QString DefaultFolder();

    Result ShowTopic(const QString& topic);
    Result ShowContext(int context);
    void CloseAll();
    // The help window, once a topic has been shown.
    QWidget* Window() const;
    QString CurrentTopic() const;

private:
    QString folder_;
    QPointer<QWidget> window_;
    QPointer<QTextBrowser> browser_;
};

} // namespace tarrabel
