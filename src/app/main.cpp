// parvane: the windowed program.
#include "app/startup.h"

int main() {
    return app::runParvane();
}
