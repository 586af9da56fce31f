/*
 * Saves and loads the whole working set as CR LF text. WriteConfig pushes ten setting lines, the
 * address and page lines, four register blocks per slot and key:value options through Output,
 * which buffers 64 KiB at a time; numbers sit in 8-character right-aligned fields, eight to a
 * line. ReadConfig pulls lines through LineReader and Reader in the same order: fixed lines and
 * fields first, then ';'-headed blocks, then options in any order. The first field that must hold
 * an integer and does not ends reading with a ConfigError naming its line and text.
 */
#include "config/ConfigFile.h"

#include <cstdint>
#include <cstring>

#include "toolkit/CoreCode.h"
#include "toolkit/WholeNumber.h"

namespace tarrabel {

namespace {

// --- Writing --------------------------------------------------------------------------------

class Output {
public:
    // Keeps only a reference to `write`, which must outlive this Output.
    explicit Output(const std::function<bool(const char*, std::size_t)>& write) : write_(write) {}

    // Reserve flushes first when the text would not fit, so one piece of text must fit in the 64
    // KiB buffer.
    void Text(std::string_view text) {
        Reserve(text.size());
        std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    void EndLine() { Text("\r\n"); }
    void Line(std::string_view text) {
        Text(text);
        EndLine();
    }
    // "%8d": right-aligned in 8 characters; wider numbers take the room they need.
    void Field(std::int32_t value) {
        // Digits come from the magnitude, negated as unsigned so the most negative int32 still
        // fits, least significant first, then are copied out in reverse; twelve bytes hold ten
        // digits and a sign. Example: -42 gives '2','4','-', then five spaces and "-42".
        char digits[12];
        int n = 0;
        std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            digits[n++] = '-';
        }
        Reserve(8 + static_cast<std::size_t>(n));
        for (int pad = n; pad < 8; ++pad) {
            buffer_[used_++] = ' ';
        }
        while (n > 0) {
            buffer_[used_++] = digits[--n];
        }
    }
    bool Finish() {
        Flush();
        return ok_;
    }

private:
    void Reserve(std::size_t size) {
        if (used_ + size > sizeof buffer_) {
            Flush();
        }
    }
    // Once a write fails ok_ stays false and later chunks are discarded unsent; Finish then
    // returns false.
    void Flush() {
        if (used_ > 0 && ok_) {
            ok_ = write_(buffer_, used_);
        }
        used_ = 0;
    }

    const std::function<bool(const char*, std::size_t)>& write_;
    char buffer_[1 << 16];
    std::size_t used_ = 0;
    bool ok_ = true;
};

void WriteCells(Output& out, const RegisterStore& store, RegisterStore::Table table, int slot,
                int cells) {
    // Cells 1..cells, eight fields to a line with a shorter last line: 20 cells give lines of 8, 8
    // and 4.
    for (int first = 1; first <= cells; first += 8) {
        for (int cell = first; cell < first + 8 && cell <= cells; ++cell) {
            out.Field(store.Cell(table, slot, cell));
        }
        out.EndLine();
    }
}

const char* ProtocolName(int protocol) {
    // Any value other than ASCII or TCP is written as RTU, and ReadConfig reads unknown text back
    // as RTU.
    switch (protocol) {
    case ProtocolAscii: return "ASCII";
    case ProtocolTcp: return "TCP";
    default: return "RTU";
    }
}

// --- Reading --------------------------------------------------------------------------------

bool IsLeftBlank(char c) {
    return c == '\t' || c == ' ';
}
bool IsRightBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 9 || u == 10 || u == 12 || u == 13 || u == 32 || u == 160;
}

// Left trimming removes only tabs and spaces; right trimming also removes LF, FF, CR and byte 160.
std::string_view TrimField(std::string_view text) {
    while (!text.empty() && IsLeftBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsRightBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Fields start at characters 1, 9, 17, ... as long as the field's first character lies before
// the line's last one.
template <typename F> bool ForEachField(std::string_view line, F&& take) {
    // A 24-character line gives fields at 0, 8 and 16; a 17-character line gives two, because its
    // last character alone does not start a field. An empty or one-character line gives none.
    for (std::size_t start = 0; start + 1 < line.size(); start += 8) {
        if (!take(TrimField(line.substr(start, 8)))) {
            return false;
        }
    }
    return true;
}

class Reader {
public:
    Reader(LineReader& lines) : lines_(lines) {}

    // The next line, or an empty one past the end of the file.
    std::string_view Next() {
        std::string_view line;
        // The count rises on every call, even past the end, so Number names the line just asked
        // for, 1-based.
        ++number_;
        if (!lines_.Next(line)) {
            ended_ = true;
            return {};
        }
        return line;
    }
    bool Ended() const { return ended_; }
    int Number() const { return number_; }

private:
    LineReader& lines_;
    int number_ = 0;
    bool ended_ = false;
};

std::string TrimmedLine(std::string_view line) {
    return TCore::RTrim(TCore::LTrim(std::string(line)));
}

} // namespace

std::string ConfigError::Message() const {
    return "Line " + std::to_string(line) + ": '" + text + "' is not a valid integer value";
}

bool LineReader::Fill() {
    if (eof_) {
        return false;
    }
    // A block shorter than the buffer marks the end, so no further read is tried; a stream of
    // exactly 64 KiB needs one more read, which yields nothing and returns false.
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    end_ = static_cast<std::size_t>(in_.gcount());
    begin_ = 0;
    if (end_ < buffer_.size()) {
        eof_ = true;
    }
    return end_ > 0;
}

// A line ending inside the block is returned as a view into it; a line cut by the block's end is
// copied piece by piece into carried_. Either view is overwritten by the next call.
bool LineReader::Next(std::string_view& line) {
    carried_.clear();
    bool carrying = false;
    for (;;) {
        // At the end a partial line is still returned; data ending in LF yields no extra empty
        // line, and empty data returns false at once.
        if (begin_ == end_ && !Fill()) {
            if (!carrying) {
                return false;
            }
            line = carried_; // the last line had no line end
            break;
        }
        const char* start = buffer_.data() + begin_;
        const void* lf = std::memchr(start, '\n', end_ - begin_);
        if (lf != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
            begin_ += length + 1;
            if (carrying) {
                carried_.append(start, length);
                line = carried_;
            } else {
                line = std::string_view(start, length);
            }
            break;
        }
        carried_.append(start, end_ - begin_);
        carrying = true;
        begin_ = end_;
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

bool WriteConfig(const AppState& app, const RegisterStore& store,
                 const std::function<bool(const char*, std::size_t)>& write) {
    Output out(write);
    out.Line(app.MasterMode ? "MASTER" : "SLAVE");
    out.Line(ProtocolName(app.Protocol));
    out.Line(std::to_string(app.ComPort));
    out.Line(std::to_string(app.BaudRate));
    out.Line(std::to_string(app.DataBits));
    out.Line(app.Parity);
    out.Line(std::to_string(app.StopBits));
    out.Line(std::to_string(app.PollPeriodMs));
    out.Line(app.IpAddress);
    out.Line(std::to_string(app.IpPort));
    for (int slot = 1; slot <= kAddressSlots; ++slot) {
        out.Field(app.SlaveAddresses[slot]);
    }
    out.EndLine();
    for (int p = 1; p <= kPages; ++p) {
        out.Field(app.PageStart[p]);
        out.Field(app.PageLen[p]);
        out.Field(app.PageReadType[p]);
        out.Field(app.PageRegType[p]);
        out.EndLine();
    }
    for (int slot = 1; slot <= RegisterStore::kSlots; ++slot) {
        // Headers are padded to eight characters because the reader compares a ';' line's first
        // eight characters.
        out.Line(";COILS  ");
        WriteCells(out, store, RegisterStore::CoilTable, slot, RegisterStore::kBitCells);
        out.Line(";INPSTAT");
        WriteCells(out, store, RegisterStore::StatusTable, slot, RegisterStore::kBitCells);
        // Register 65536 is left out of the file.
        out.Line(";INPREGS");
        WriteCells(out, store, RegisterStore::InputRegTable, slot, RegisterStore::kRegCells - 1);
        out.Line(";HOLDREG");
        WriteCells(out, store, RegisterStore::HoldingRegTable, slot, RegisterStore::kRegCells - 1);
    }
    out.Line(app.BroadcastToFirst ? "BROARDCASTTOFIRST:TRUE" : "BROARDCASTTOFIRST:FALSE");
    out.Line(app.UseFunction6 ? "FUNC6:TRUE" : "FUNC6:FALSE");
    for (int p = 1; p <= kPages; ++p) {
        char line[64];
        // Page and index go in two zero-padded digits each: page 3 with index 7 writes
        // PAGEADDRPOINTER:0307, which the reader splits after the second character.
        std::snprintf(line, sizeof line, "PAGEADDRPOINTER:%.2d%.2d", p, app.PageAddrIndex[p]);
        out.Line(line);
    }
    return out.Finish();
}

std::optional<ConfigError> ReadConfig(LineReader& lines, AppState& app, RegisterStore& store) {
    Reader in(lines);
    std::optional<ConfigError> error;
    // Every integer goes through here: on failure it records the line Reader has reached and the
    // text, and its false result makes the caller return that error.
    auto integer = [&](std::string_view text, std::int32_t& target) {
        if (const auto v = WholeNumber(text)) {
            target = *v;
            return true;
        }
        error = ConfigError{in.Number(), std::string(text)};
        return false;
    };
    auto integerLine = [&](int& target) { return integer(TrimmedLine(in.Next()), target); };

    // Any text other than MASTER selects slave mode, unknown protocol text selects RTU, and the
    // parity and IP address below are taken as text unchecked.
    app.MasterMode = TrimmedLine(in.Next()) == "MASTER";
    const std::string protocol = TrimmedLine(in.Next());
    app.Protocol = protocol == "TCP"     ? ProtocolTcp
                   : protocol == "ASCII" ? ProtocolAscii
                                         : ProtocolRtu;
    if (!integerLine(app.ComPort) || !integerLine(app.BaudRate) || !integerLine(app.DataBits)) {
        return error;
    }
    app.Parity = TrimmedLine(in.Next());
    if (!integerLine(app.StopBits) || !integerLine(app.PollPeriodMs)) {
        return error;
    }
    app.IpAddress = TrimmedLine(in.Next());
    if (!integerLine(app.IpPort)) {
        return error;
    }

    // The address line and the page lines: missing fields leave the old values.
    int k = 0;
    // Fields past kAddressSlots return true unparsed, so extras are ignored; addresses fill from
    // index 1.
    if (!ForEachField(in.Next(), [&](std::string_view field) {
            ++k;
            return k > kAddressSlots || integer(field, app.SlaveAddresses[k]);
        })) {
        return error;
    }
    for (int p = 1; p <= kPages; ++p) {
        // Fields 0..3 go to the start, length, read type and register type of page p; later fields
        // are skipped unparsed.
        std::int32_t* targets[] = {&app.PageStart[p], &app.PageLen[p], &app.PageReadType[p],
                                   &app.PageRegType[p]};
        int f = 0;
        if (!ForEachField(in.Next(), [&](std::string_view field) {
                return f >= 4 || integer(field, *targets[f++]);
            })) {
            return error;
        }
    }

    // The register blocks: a header names the table (";COILS  " also starts the next slot);
    // cells follow eight to a line. Nothing outside a table of slots 1..5 is written.
    std::optional<RegisterStore::Table> table;
    // Each ;COILS header raises slot, so the n-th starts slot n; cell is the 1-based number of the
    // next field; full counts data lines that leave the table past its limit.
    int slot = 0;
    int cell = 1;
    int full = 0;
    // A table's last line raises full once, so twenty completed tables end this loop and the
    // option lines follow; a data line after a table is already full counts again.
    while (full < 20) {
        const std::string_view line = in.Next();
        if (in.Ended()) {
            break;
        }
        if (!line.empty() && line.front() == ';') {
            const std::string_view header = line.substr(0, 8);
            if (header == ";COILS  ") {
                table = RegisterStore::CoilTable;
                ++slot;
                cell = 1;
            } else if (header == ";INPSTAT") {
                table = RegisterStore::StatusTable;
                cell = 1;
            } else if (header == ";INPREGS") {
                table = RegisterStore::InputRegTable;
                cell = 1;
            } else if (header == ";HOLDREG") {
                table = RegisterStore::HoldingRegTable;
                cell = 1;
            }
            continue;
        }
        // Matches WriteConfig: bit tables take kBitCells cells, the others one fewer than
        // kRegCells, which is also the limit before any header.
        const int limit =
            table && (*table == RegisterStore::CoilTable || *table == RegisterStore::StatusTable)
                ? RegisterStore::kBitCells
                : RegisterStore::kRegCells - 1;
        if (!ForEachField(line, [&](std::string_view field) {
                // Fields before a header, in a slot past kSlots or beyond the limit are counted
                // but neither parsed nor stored.
                if (table && slot >= 1 && slot <= RegisterStore::kSlots && cell <= limit) {
                    std::int32_t value = 0;
                    if (!integer(field, value)) {
                        return false;
                    }
                    store.SetCell(*table, slot, cell, value);
                }
                ++cell;
                return true;
            })) {
            return error;
        }
        if (table && cell > limit) {
            ++full;
        }
    }

    // Options and page address indexes, whatever their order.
    for (;;) {
        const std::string_view line = in.Next();
        if (in.Ended()) {
            break;
        }
        // Lines without a colon are skipped; the key is what precedes the first colon, and the
        // value, untrimmed, what follows.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (key == "BROARDCASTTOFIRST" || key == "FUNC6") {
            bool& option = key == "FUNC6" ? app.UseFunction6 : app.BroadcastToFirst;
            // Only the exact texts TRUE and FALSE change the option.
            if (value == "TRUE") {
                option = true;
            } else if (value == "FALSE") {
                option = false;
            }
        } else if (key == "PAGEADDRPOINTER") {
            std::int32_t page = 0;
            std::int32_t index = 0;
            // The page is the value's first two characters and the index the next two; a page
            // outside 1..kPages is parsed but ignored.
            if (!integer(value.substr(0, 2), page) ||
                !integer(value.substr(std::min<std::size_t>(2, value.size()), 2), index)) {
                return error;
            }
            if (page >= 1 && page <= kPages) {
                app.PageAddrIndex[page] = index;
            }
        }
    }
    return std::nullopt;
}

} // namespace tarrabel
