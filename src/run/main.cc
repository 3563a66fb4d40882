/*
 * Runs the program on the system's own platform and returns its exit status.
 */
#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) { return tarnwick::Main(argc, argv, tarnwick::MakeSystemPlatform); }
