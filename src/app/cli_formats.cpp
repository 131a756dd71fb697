// kaleondat-cli formats: the output format catalogue, one entry a line (code, tab caption,
// caption, file extension, output type; tab-separated).

#include "cli_verbs.h"

#include "format_catalog_data.h"

#include <cstdio>
#include <string>

int RunFormatsVerb(int argc, char** /*argv*/) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: kaleondat-cli formats\n");
        return 2;
    }
    for (const TCatalogTab& tab : CatalogTabs()) {
        for (const TCatalogEntry& e : tab.Entries) {
            std::printf("%d\t%s\t%s\t%s\t%s\n", e.Code, std::string(tab.Caption).c_str(),
                        std::string(e.Caption).c_str(), std::string(e.FileExt).c_str(),
                        std::string(e.OutputType).c_str());
        }
    }
    return 0;
}
