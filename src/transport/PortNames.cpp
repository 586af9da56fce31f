/*
 * Maps port numbers to device paths through a table of families (first number, count, path prefix)
 * and lists the numbers whose path exists on this machine. A number that falls in no family has no
 * device.
 */
#include "transport/PortNames.h"

#include <filesystem>
#include <system_error>

namespace tarrabel {

namespace {

struct PortFamily {
    int first;
    int count;
    const char* prefix;
};

constexpr PortFamily kFamilies[] = {
    {1, 16, "/dev/ttyS"},   {17, 16, "/dev/ttyUSB"}, {33, 16, "/dev/ttyACM"},
    {49, 8, "/dev/ttyAMA"}, {57, 8, "/dev/rfcomm"},  {65, 16, "/tmp/ttyV"},
    {81, 19, "/dev/pts/"},
};

} // namespace

std::string PortDevice(int number) {
    for (const PortFamily& family : kFamilies) {
        if (number >= family.first && number < family.first + family.count) {
            // The device index is the offset within the family: number 19 is in the family
            // starting at 17, so it gives /dev/ttyUSB2.
            return family.prefix + std::to_string(number - family.first);
        }
    }
    return {};
}

std::vector<int> PortsPresent() {
    std::vector<int> present;
    for (int n = kFirstPortNumber; n <= kLastPortNumber; ++n) {
        std::error_code error;
        // With the error_code overload, a path that cannot be checked counts as absent instead of
        // throwing.
        if (std::filesystem::exists(PortDevice(n), error)) {
            present.push_back(n);
        }
    }
    return present;
}

} // namespace tarrabel
