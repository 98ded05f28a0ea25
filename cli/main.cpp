#include "cli/Movra.h"

int main(int argc, char** argv) {
    return movra::cli::RunMovra(argc, argv);
}
