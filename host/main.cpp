/*
 * Hands the command line to the host and returns its exit status.
 */
#include "host_run.h"

int main(int argc, char** argv) {
    return vellutara::host::run(argc, argv);
}
