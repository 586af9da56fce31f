// Pictures of the program's windows for the README: a master polling a simulated slave over
// TCP on 127.0.0.1, with the traffic windows, the configuration dialog and the help open.
//
//   xvfb-run -a build/release/tools/screenshots FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>

#include "app/LinkController.h"
#include "app/MainForm.h"
#include "config/ConfigForm.h"
#include "help/HelpSystem.h"
#include "monitors/CommsForm.h"
#include "monitors/CommsModbus.h"
#include "view/RegisterStore.h"

// Runs two main windows in one process, a slave and a master talking TCP over the loopback
// address. It saves pictures of the windows into the folder given, then quits.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName("Tarrabel");
    // Exactly one argument, the output folder, is required; otherwise the program exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(argv[1]);
    // Listening on port 0 lets the system pick a free local port. The port is read and the probe
    // closed so the slave can listen there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();

    tarrabel::TMainForm slave;
    // Gives holding registers 1..100 of slot 1 varied values below 4096.
    for (int r = 1; r <= 100; ++r) {
        slave.Store().SetReg(tarrabel::RegisterStore::HoldingRegTable, 1, r, r * 37 % 4096);
    }
    // Registers 1 and 2 hold the float pattern 0x42F6E979, the one RegisterValuesTest reads as
    // 123.456.
    slave.Store().SetReg(tarrabel::RegisterStore::HoldingRegTable, 1, 1, 0x42F6);
    slave.Store().SetReg(tarrabel::RegisterStore::HoldingRegTable, 1, 2, 0xE979);
    // Closes the current serial port before switching the form to TCP. Only the slave calls
    // PortActivate to open its side.
    auto configure = [port](tarrabel::TMainForm& form, bool master) {
        tarrabel::AppState& app = form.App();
        form.Links().CloseComm(app.ComPort);
        app.MasterMode = master;
        app.Protocol = tarrabel::ProtocolTcp;
        app.IpPort = port;
        app.IpAddress = "127.0.0.1";
        form.Links().ApplySettings();
        form.ButtonControl(master);
        if (!master) {
            form.Links().PortActivate();
        }
        form.ModeDisplay();
        form.DisplayRegs();
    };
    configure(slave, false);

    tarrabel::TMainForm master;
    // The master polls every 250 ms.
    master.App().PollPeriodMs = 250;
    master.ApplyPollPeriod();
    configure(master, true);
    master.SetHelpFolder(TARRABEL_HELP);
    master.show();
    master.Monitor1Click();
    master.MnuModbusClick();
    master.CommsForm().move(40, 60);
    master.FrmCommsModbus().move(80, 90);
    master.App().PollingActive = true;
    master.findChild<QPushButton*>("CmdPoll")->click();

    // After 1600 ms several polls have run, so the windows show traffic. The second main-window
    // picture is taken after choosing entry 7 of ComboReadType and redrawing.
    QTimer::singleShot(1600, [&] {
        master.grab().save(folder.filePath("main-window.png"));
        master.CommsForm().grab().save(folder.filePath("communication-log.png"));
        master.FrmCommsModbus().grab().save(folder.filePath("modbus-monitor.png"));
        master.findChild<QComboBox*>("ComboReadType")->setCurrentIndex(7);
        master.DisplayRegs();
        master.grab().save(folder.filePath("main-window-float.png"));
        master.Configure1Click();
        // Each 300 ms wait lets a newly opened window appear before it is grabbed.
        QTimer::singleShot(300, [&] {
            master.ConfigForm().grab().save(folder.filePath("configuration.png"));
            master.Help1Click();
            QTimer::singleShot(300, [&] {
                // No picture is saved if the help window is null.
                if (QWidget* help = master.Help().Window()) {
                    help->grab().save(folder.filePath("help.png"));
                }
                application.quit();
            });
        });
    });
    // The event loop runs the polling and the timers until application.quit() is called.
    return application.exec();
}
