// unzek: extracts the entries of a ZIP archive of the first generation.
#include "extractor/unzek_driver.h"

int main(int argc, char** argv) {
    return RunUnzek(argc, argv);
}
