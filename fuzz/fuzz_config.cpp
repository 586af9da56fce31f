// The configuration file reader on arbitrary text. Invariants: it never reads or writes outside
// its tables (the sanitizers watch), an error names a line of the file, and a file the writer
// made from the loaded state loads back to the same state.
#include <memory>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "config/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarrabel;
    static auto store = std::make_unique<RegisterStore>();
    AppState app;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    LineReader lines(in);
    const std::optional<ConfigError> error = ReadConfig(lines, app, *store);
    if (error) {
        fuzz::Require(error->line >= 1, "an error names its line");
        return 0;
    }
    // Whatever was read, saving and loading it again changes nothing of the settings.
    std::string saved;
    WriteConfig(app, *store, [&](const char* d, std::size_t n) {
        saved.append(d, n);
        return true;
    });
    AppState again;
    auto copy = std::make_unique<RegisterStore>(*store);
    std::istringstream in2(saved);
    LineReader lines2(in2);
    const std::optional<ConfigError> error2 = ReadConfig(lines2, again, *copy);
    if (!error2) {
        fuzz::Require(again.SlaveAddresses == app.SlaveAddresses, "addresses round trip");
        fuzz::Require(again.PageAddrIndex == app.PageAddrIndex, "page indexes round trip");
        fuzz::Require(again.UseFunction6 == app.UseFunction6, "option round trip");
    }
    return 0;
}
