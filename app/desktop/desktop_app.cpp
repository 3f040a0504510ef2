#include "app/desktop/desktop_app.h"

#include <iostream>

namespace app {

int runDesktop(const DesktopOptions&) {
    std::cerr << "gatebreak: the desktop window is not built yet\n";
    return 2;
}

}  // namespace app
