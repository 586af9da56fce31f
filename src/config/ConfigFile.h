#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppState.h"
#include "view/RegisterStore.h"

namespace tarrabel {

// The configuration file: the whole working set as text, one item per line, CR LF line ends,
// numbers in 8-character fields. 87113 lines when written here.
constexpr int kConfigFileLines = 87113;

// Writes the file through `write`, in chunks; false as soon as `write` fails.
bool WriteConfig(const AppState& app, const RegisterStore& store,
                 const std::function<bool(const char* data, std::size_t size)>& write);

// A line of the file that holds no integer where one must stand.
struct ConfigError {
    int line = 0; // 1-based
    std::string text;
    std::string Message() const;
};

// Lines of a stream, read in large blocks; LF or CR LF ends a line.
class LineReader {
public:
    explicit LineReader(std::istream& in) : in_(in) {}
    // The next line without its line end, valid until the next call; false at the end.
    bool Next(std::string_view& line);
    bool Failed() const { return in_.bad(); }

private:
    bool Fill();

    std::istream& in_;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::string carried_; // a line that spans two blocks
};

// Reads a whole file into `app` and `store`, which hold the current working set on entry: what
// the file does not reach keeps its value. On error both may be partly changed, so callers read
// into copies and keep them only on success.
std::optional<ConfigError> ReadConfig(LineReader& lines, AppState& app, RegisterStore& store);

} // namespace tarrabel
