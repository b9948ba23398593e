// parvane-icon-png FOLDER NAME SIZE...: writes the program's icon "PARV2" as the hicolor theme's
// FOLDER/<size>x<size>/apps/NAME.png for each SIZE (px), at build time. Exit status 1, with one
// line on standard error, when the icon is missing or a file cannot be written; 2 for arguments
// it cannot use.
#include "dist/icon_png.h"
#include "resources/resources.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: parvane-icon-png FOLDER NAME SIZE...\n");
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 1 || size > 1024) {
            std::fprintf(stderr, "parvane-icon-png: %s is not a size in pixels (1 to 1024)\n",
                         argv[i]);
            return 2;
        }
        sizes.push_back(int(size));
    }
    resources::registerResources();
    const win::IconResource* icon = win::findIcon("PARV2");
    if (!icon) {
        std::fprintf(stderr, "parvane-icon-png: the program has no icon PARV2\n");
        return 1;
    }
    if (const std::string error = dist::writeThemeIcons(*icon, argv[1], argv[2], sizes);
        !error.empty()) {
        std::fprintf(stderr, "parvane-icon-png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
