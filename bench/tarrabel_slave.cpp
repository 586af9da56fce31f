// The full program as a Modbus TCP slave on a given port, main window shown, for benchmarks:
// what the configuration dialog's OK does for slave mode over TCP, then the event loop.
//
//   tarrabel_slave PORT [monitors]     "monitors": the Modbus Monitor and the Communication Log
//                                      are shown too
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/LinkController.h"
#include "app/MainForm.h"
#include "app/TarrabelApplication.h"
#include "view/RegisterStore.h"

int main(int argc, char** argv) {
    tarrabel::TarrabelApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: tarrabel_slave PORT [monitors]\n");
        return 2;
    }
    tarrabel::TMainForm form;
    tarrabel::AppState& app = form.App();
    for (int i = 0; i < 2000; ++i) {
        form.Store().SetReg(tarrabel::RegisterStore::HoldingRegTable, 1, i + 1, 1000 + 3 * i);
        form.Store().SetBit(tarrabel::RegisterStore::CoilTable, 1, i, i % 3 == 0);
    }
    form.Links().CloseComm(app.ComPort);
    app.MasterMode = false;
    app.Protocol = tarrabel::ProtocolTcp;
    app.IpPort = std::atoi(argv[1]);
    form.Links().ApplySettings();
    form.ButtonControl(false);
    form.Links().PortActivate();
    form.ModeDisplay();
    form.DisplayRegs();
    form.show();
    if (argc == 3 && std::string(argv[2]) == "monitors") {
        form.Monitor1Click();
        form.MnuModbusClick();
    }
    if (!app.TcpActive) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    return application.exec();
}
