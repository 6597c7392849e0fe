// Drives the text layer from its arguments, one operation per word group, so
// that tests can watch its bytes, reports and exit statuses from outside:
//   create N NAME | open N NAME | write N TEXT | write-repeated N BYTE COUNT |
//   row N CENTRES CENTRE... COUNT | read N | close N | fail N REASON |
//   system-failure MESSAGE | end
// Each operation has its own line below, named by a marker that the tests look up.

#include "process_end.h"
#include "text_channel.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace estados;

namespace {

int number(const char* text) { return std::atoi(text); }

}  // namespace

int main(int argc, char** argv)
{
    for (int k = 1; k < argc;) {
        const std::string_view operation = argv[k++];
        if (operation == "create") {
            create_new(number(argv[k]), argv[k + 1], here());  // probe: create
            k += 2;
        } else if (operation == "open") {
            open_existing(number(argv[k]), argv[k + 1], here());  // probe: open
            k += 2;
        } else if (operation == "write") {
            write_text_line(number(argv[k]), argv[k + 1], here());  // probe: write
            k += 2;
        } else if (operation == "write-repeated") {
            const std::string text(std::strtoull(argv[k + 2], nullptr, 10), argv[k + 1][0]);
            write_text_line(number(argv[k]), text, here());  // probe: write-repeated
            k += 3;
        } else if (operation == "row") {
            const int channel = number(argv[k++]);
            std::vector<double> centres(static_cast<std::size_t>(number(argv[k++])));
            for (double& centre : centres)
                centre = std::strtod(argv[k++], nullptr);
            write_table_row(channel, centres, std::strtoll(argv[k++], nullptr, 10), here());  // probe: row
        } else if (operation == "read") {
            char byte;
            read_channel(number(argv[k++]), &byte, 1, here());  // probe: read
        } else if (operation == "close") {
            close_channel(number(argv[k++]), here());  // probe: close
        } else if (operation == "fail") {
            report_failure(here(), number(argv[k]), failure_reason::system_error, {argv[k + 1]});  // probe: fail
        } else if (operation == "system-failure") {
            report_system_failure(platform::out_of_memory, argv[k]);  // probe: system-failure
        } else if (operation == "end") {
            end_normally(here());  // probe: end
        } else {
            std::fprintf(stderr, "channel_probe: unknown operation %s\n", argv[k - 1]);
            return 99;
        }
    }
    return 98;  // every script ends in an ending of the text layer
}
