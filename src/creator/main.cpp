// zekpak: creates ZIP archives of shrunk or stored files.
#include "creator/creator_driver.h"

int main(int argc, char** argv) {
    RunZekpak(argc, argv);
}
