#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/AppState.h"
#include "view/RegisterStore.h"
#include "view/ValueFormats.h"

namespace tarrabel {

class TMaster;

// The selected grid cell being committed, with what the window shows around it.
struct CellCommit {
    int column = 1;   // 1..5
    int row = 1;      // 1..20
    int start = 1;    // StartRegister
    int length = 100; // DisplayLength
    int regType = RegTypeHoldingRegs;
    int format = 0;       // value format index
    int addressIndex = 0; // item of the address list
    std::string text;     // the cell's text
    bool send = false;    // Enter or the single-write button: also write to the slave
    char decimalSeparator = '.';
};

struct WriteOutcome {
    bool clearCell = false;            // the cell cannot take a value: its text is cleared
    std::optional<std::string> status; // to show on the status line as plain text
    std::optional<std::string> error;  // to show in a message box; nothing was stored or sent
};

// Cell editing and write-back: typed values go into the local tables and, in master mode, out
// to the slave as write requests.
class WriteBack {
public:
    WriteBack(AppState& app, RegisterStore& store, TMaster& master)
        : app_(app), store_(store), master_(master) {}

    // Start is the 0-based index of the first point. Each returns the status text to show.
    std::string WriteCoils(int start, const Registers& values, int addressIndex);
    std::string WriteRegisters(int start, const Registers& values, int addressIndex);

    WriteOutcome Commit(const CellCommit& cell);

    // "Write All": parses every cell of the view (`cellText`), writes the normalised texts back
    // (`setCellText`) and sends the whole view in one request.
    WriteOutcome
    WriteAll(int start, int length, int regType, int format, int addressIndex,
             char decimalSeparator, const std::function<std::string(int column, int row)>& cellText,
             const std::function<void(int column, int row, const std::string&)>& setCellText);

private:
    void UseAddressOf(int addressIndex);
    void SetPoint(RegisterStore::Table table, int p, bool on);

    AppState& app_;
    RegisterStore& store_;
    TMaster& master_;
};

} // namespace tarrabel
