/*
 * Finds the folder of HTML help topics and shows a chosen topic in a single help window, which is
 * built on first use and reused after that. ShowContext maps a context number to a topic file and
 * passes it to ShowTopic. ShowTopic checks that the file exists before building anything, so a
 * missing install returns NotInstalled without creating a window. The window and its browser are
 * held in QPointers; Window and CurrentTopic read them, and CloseAll destroys them.
 */
#include "help/HelpSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace tarrabel {

HelpSystem::HelpSystem(const QString& folder, QObject* parent) : QObject(parent), folder_(folder) {}

QString HelpSystem::DefaultFolder() {
    const QDir program(QCoreApplication::applicationDirPath());
    // Candidates are tried in order, and the first that holds Introduction.html wins; if neither
    // does, the uncleaned "help" path beside the program is returned, and ShowTopic then reports
    // NotInstalled.
    for (const QString& candidate :
         {QStringLiteral("help"), QStringLiteral("../share/tarrabel/help")}) {
        if (QFileInfo::exists(program.filePath(candidate + "/Introduction.html"))) {
            return QDir::cleanPath(program.filePath(candidate));
        }
    }
    return program.filePath("help");
}

HelpSystem::Result HelpSystem::ShowContext(int context) {
    switch (context) {
    case ConfigurationContext: return ShowTopic("Configuration.html");
    case MainWindowContext: return ShowTopic("MainWindow.html");
    case MonitorContext: return ShowTopic("Monitor.html");
    case LogContext: return ShowTopic("Log.html");
    // Any other number, including 0, falls back to the introduction.
    default: return ShowTopic("Introduction.html");
    }
}

HelpSystem::Result HelpSystem::ShowTopic(const QString& topic) {
    const QString path = QDir(folder_).filePath(topic);
    // This check runs before the window is built, so no window exists while topics are missing.
    if (!QFileInfo::exists(path)) {
        return NotInstalled;
    }
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window);
        window_->setObjectName("HelpWindow");
        window_->setWindowTitle("Tarrabel Help");
        // Closing from the title bar only hides the window, so the browser and its history survive
        // until the next ShowTopic.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->resize(640, 560);
        browser_ = new QTextBrowser(window_);
        browser_->setObjectName("HelpBrowser");
        browser_->setAccessibleName("Help");
        browser_->setOpenLinks(true);
        // Lets relative links inside a topic resolve to other files in the help folder.
        browser_->setSearchPaths({folder_});
        auto* layout = new QVBoxLayout(window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser_);
    }
    browser_->setSource(QUrl::fromLocalFile(path));
    window_->show();
    window_->raise();
    window_->activateWindow();
    return Shown;
}

QWidget* HelpSystem::Window() const {
    return window_;
}

QString HelpSystem::CurrentTopic() const {
    // Gives only the file name, such as "Monitor.html", of whatever page the browser reached by
    // links; it is empty before any topic has been shown.
    return browser_ ? QFileInfo(browser_->source().toLocalFile()).fileName() : QString();
}

void HelpSystem::CloseAll() {
    if (window_) {
        window_->close();
        // Deleting the window also deletes its child browser, so both QPointers become null and
        // the next ShowTopic rebuilds the window.
        delete window_;
    }
}

} // namespace tarrabel
