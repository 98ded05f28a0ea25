/*
 * Hands the arguments to CMovraViewerApp::Main and returns its status.
 */
#include "gui/CMovraViewerApp.h"

int main(int argc, char** argv) {
    return movra::CMovraViewerApp::Main(argc, argv);
}
