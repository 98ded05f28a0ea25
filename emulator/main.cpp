// movra-emulator: a GPS logger on a pseudo-terminal, for trying the viewer
// without a device.

#include <iostream>

#include "emulator/EmulatorCli.h"

int main(int argc, char* argv[]) {
    return movra::emulator::EmulatorMain(argc, argv, std::cout, std::cerr);
}
